#include "runtime/BrimlockException.h"
#include "runtime/DisplayException.h"
#include "runtime/IOException.h"
#include "runtime/MTException.h"
#include "runtime/SocketException.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Factory = std::function<std::unique_ptr<std::exception>()>;

template <typename T, typename... Args> Factory make(Args... args)
{
  return [=] { return std::unique_ptr<std::exception>(new T(args...)); };
}

struct TextCase
{
  const char *name;
  Factory factory;
  std::string text;
};

class ExceptionTextTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(ExceptionTextTest, WhatGivesTheExactText)
{
  const std::unique_ptr<std::exception> e = GetParam().factory();
  EXPECT_EQ(std::string(e->what()), GetParam().text);
}

using Kind = SocketAddressException::SocketError;

const std::string kInvalidProtocol = "InvalidProtocolException; Check the options section of the server "
                                     "configuration file has a valid protocol "
                                     "defined.\nProtocol must be quillet (default) or halvern.\n "
                                     "Ex:\nsection: options\n\tprotocol = quillet\nend\n";

INSTANTIATE_TEST_SUITE_P(
    EveryClass, ExceptionTextTest,
    testing::Values(
        TextCase{"Base", make<BaseException>(), ""}, TextCase{"IO", make<IOException>(), ""},
        TextCase{"IOClosed", make<IOClosedException>(), "already closed"},
        TextCase{"IOEndOfStream", make<IOEndOfStreamException>(), "reached end of stream"},
        TextCase{"IOWouldBlock", make<IOWouldBlockException>(), "stream operation would block"},
        TextCase{"IOClose", make<IOCloseException>(), ""},
        TextCase{"SocketIOClose", make<SocketIOCloseException>("Bad file descriptor"),
                 "close: Bad file descriptor"},
        TextCase{"XIOReadMismatch", make<XIOReadMismatch>(), "ProtocolUtil::readf() mismatch"},
        TextCase{"Socket", make<SocketException>(), ""},
        TextCase{"AddressUnknown", make<SocketAddressException>(Kind::Unknown, std::string("alpha"), 24800),
                 "unknown error for: alpha:24800"},
        TextCase{"AddressNotFound", make<SocketAddressException>(Kind::NotFound, std::string("alpha"), 24800),
                 "address not found for: alpha"},
        TextCase{"AddressNoAddress", make<SocketAddressException>(Kind::NoAddress, std::string("alpha"), 1),
                 "no address for: alpha"},
        TextCase{"AddressUnsupported", make<SocketAddressException>(Kind::Unsupported, std::string("::1"), 2),
                 "unsupported address for: ::1"},
        TextCase{"AddressBadPort", make<SocketAddressException>(Kind::BadPort, std::string("alpha"), 70000),
                 "invalid port"},
        TextCase{"AddressNegativePort", make<SocketAddressException>(Kind::Unknown, std::string("b"), -1),
                 "unknown error for: b:-1"},
        TextCase{"SocketWithWhat", make<SocketWithWhatException>("cause"), ""},
        TextCase{"Bind", make<SocketBindException>("Permission denied"),
                 "cannot bind address: Permission denied"},
        TextCase{"AddressInUse", make<SocketAddressInUseException>("Address already in use"),
                 "cannot bind address: Address already in use"},
        TextCase{"Connect", make<SocketConnectException>("Connection refused"),
                 "cannot connect socket: Connection refused"},
        TextCase{"Create", make<SocketCreateException>("Too many open files"),
                 "cannot create socket: Too many open files"},
        TextCase{"MT", make<MTException>(), ""},
        TextCase{"MTThreadUnavailable", make<MTThreadUnavailableException>(), "cannot create thread"},
        TextCase{"Display", make<DisplayException>(), ""},
        TextCase{"DisplayOpenFailure", make<DisplayOpenFailureException>(), "unable to open display"},
        TextCase{"X11DisplayUnavailable", make<X11DisplayUnavailableException>(),
                 "unable to open x11 display"},
        TextCase{"DisplayInvalid", make<DisplayInvalidException>("failed to initialize computer shape"),
                 "failed to initialize computer shape"},
        TextCase{"Brimlock", make<BrimlockException>(), ""},
        TextCase{"BadClient", make<BadClientException>(), "BadClientException"},
        TextCase{"BadClientWithMessage", make<BadClientException>("Too long message received"),
                 "Too long message received"},
        TextCase{"InvalidProtocol", make<InvalidProtocolException>(), kInvalidProtocol},
        TextCase{"IncompatibleClient", make<IncompatibleClientException>(1, 5), "incompatible client 1.5"},
        TextCase{"DuplicateClient", make<DuplicateClientException>(std::string("beta")),
                 "duplicate client beta"},
        TextCase{"UnknownClient", make<UnknownClientException>(std::string("gamma")), "unknown client gamma"},
        TextCase{"ExitApp", make<ExitAppException>(3), "exiting with code 3"},
        TextCase{"ExitAppNegative", make<ExitAppException>(-1), "exiting with code -1"},
        // A message given at construction wins over the class's own text...
        TextCase{"IOClosedWithMessage", make<IOClosedException>("custom"), "custom"},
        TextCase{"UnknownClientUtf8Name", make<UnknownClientException>(std::string("caf\xC3\xA9")),
                 "unknown client caf\xC3\xA9"}),
    [](const testing::TestParamInfo<TextCase> &info) { return std::string(info.param.name); });

TEST(Exception, TextOfATextlessClassIsEmptyNotNull)
{
  const IOException e;
  ASSERT_NE(e.what(), nullptr);
  EXPECT_STREQ(e.what(), "");
}

// Counts how often its text is built.
class CountingException : public IOException
{
public:
  mutable int builds = 0;

protected:
  QString getWhat() const override
  {
    ++builds;
    return format("CountingException", "built %{1}", std::to_string(builds).c_str());
  }
};

TEST(Exception, TextIsBuiltOnceSoEarlierPointersStayValid)
{
  const CountingException e;
  const char *first = e.what();
  const char *second = e.what();
  EXPECT_EQ(e.builds, 1);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "built 1");
}

class CountingBindException : public SocketBindException
{
public:
  using SocketBindException::SocketBindException;
  mutable int builds = 0;

protected:
  QString getWhat() const override
  {
    ++builds;
    return SocketBindException::getWhat();
  }
};

TEST(Exception, CauseEmbeddingTextIsBuiltOnce)
{
  const CountingBindException e("Address family not supported");
  const char *first = e.what();
  EXPECT_STREQ(first, "cannot bind address: Address family not supported");
  EXPECT_EQ(e.what(), first);
  EXPECT_EQ(e.builds, 1);
}

TEST(Exception, CopyKeepsTheBuiltText)
{
  const SocketConnectException original("Network is unreachable");
  const std::string text = original.what();
  const SocketConnectException copy = original;
  EXPECT_EQ(copy.what(), text);
  EXPECT_NE(static_cast<const void *>(copy.what()), static_cast<const void *>(original.what()));
}

TEST(Exception, FamiliesCatchTheirMembers)
{
  EXPECT_THROW(throw SocketBindException("x"), SocketException);
  EXPECT_THROW(throw SocketIOCloseException("x"), IOException);
  EXPECT_THROW(throw X11DisplayUnavailableException(), DisplayOpenFailureException);
  EXPECT_THROW(throw ExitAppException(2), BrimlockException);
  EXPECT_THROW(throw MTThreadUnavailableException(), BaseException);
  EXPECT_THROW(throw BadClientException(), std::runtime_error);
  EXPECT_THROW(throw DisplayInvalidException("x"), std::runtime_error);
}

TEST(Exception, AccessorsReturnWhatWasGiven)
{
  const SocketAddressException address(Kind::NotFound, "alpha", 24800);
  EXPECT_EQ(address.getError(), Kind::NotFound);
  EXPECT_EQ(address.getHostname(), "alpha");
  EXPECT_EQ(address.getPort(), 24800);
  const IncompatibleClientException incompatible(2, 7);
  EXPECT_EQ(incompatible.getMajor(), 2);
  EXPECT_EQ(incompatible.getMinor(), 7);
  EXPECT_EQ(DuplicateClientException("beta").getName(), "beta");
  EXPECT_EQ(UnknownClientException("gamma").getName(), "gamma");
  EXPECT_EQ(ExitAppException(4).getCode(), 4);
}

} // namespace
