#include "MessageArguments.h"

#include "protocol/ProtocolUtil.h"

#include <cstdlib>
#include <memory>

namespace {

long parseNumber(const std::string &word)
{
  char *end = nullptr;
  const long value = std::strtol(word.c_str(), &end, 0);
  if (word.empty() || *end != '\0') {
    throw std::invalid_argument("not a number: " + word);
  }
  return value;
}

std::vector<long> parseList(const std::string &word)
{
  std::vector<long> values;
  if (word == "-") {
    return values;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = word.find(',', start);
    values.push_back(parseNumber(word.substr(start, comma - start)));
    if (comma == std::string::npos) {
      return values;
    }
    start = comma + 1;
  }
}

template <class T>
std::vector<T> *makeList(std::vector<std::unique_ptr<std::vector<T>>> &store, const std::string &word)
{
  auto list = std::make_unique<std::vector<T>>();
  for (long value : parseList(word)) {
    list->push_back(static_cast<T>(value));
  }
  store.push_back(std::move(list));
  return store.back().get();
}

struct Call
{
  brimlock::IStream *stream;
  const char *format;
};

// writef is variadic: every mix of number and pointer arguments up to the
// limit gets its own call.
template <class... Collected>
void callWritef(const Call &call, const std::vector<bool> &isPointer, const std::vector<int> &numbers,
                const std::vector<const void *> &pointers, std::size_t i, Collected... collected)
{
  if (i == isPointer.size()) {
    ProtocolUtil::writef(call.stream, call.format, collected...);
    return;
  }
  if constexpr (sizeof...(Collected) < MessageArguments::kMaxArguments) {
    if (isPointer[i]) {
      callWritef(call, isPointer, numbers, pointers, i + 1, collected..., pointers[i]);
    } else {
      callWritef(call, isPointer, numbers, pointers, i + 1, collected..., numbers[i]);
    }
  }
}

} // namespace

std::string MessageArguments::decodeBytes(const std::string &word)
{
  if (word.rfind("fill:", 0) == 0) {
    return std::string(static_cast<std::size_t>(parseNumber(word.substr(5))), 'a');
  }
  if (word.rfind("hex:", 0) != 0) {
    return word;
  }
  const std::string digits = word.substr(4);
  if (digits.size() % 2 != 0) {
    throw std::invalid_argument("odd number of hex digits: " + word);
  }
  std::string bytes;
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    bytes.push_back(static_cast<char>(parseNumber("0x" + digits.substr(i, 2))));
  }
  return bytes;
}

MessageArguments::MessageArguments(const std::string &format, const std::vector<std::string> &words)
    : m_format(format)
{
  std::size_t next = 0;
  auto word = [&]() -> const std::string & {
    if (next == words.size()) {
      throw std::invalid_argument("too few arguments for " + format);
    }
    return words[next++];
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      continue;
    }
    std::size_t width = 0;
    while (++i < format.size() && format[i] >= '0' && format[i] <= '9') {
      width = width * 10 + static_cast<std::size_t>(format[i] - '0');
    }
    if (i == format.size()) {
      throw std::invalid_argument("format ends inside a directive");
    }
    switch (format[i]) {
    case 'i':
      m_arguments.push_back({false, static_cast<int>(parseNumber(word())), nullptr});
      break;
    case 'I':
      if (width == 1) {
        m_arguments.push_back({true, 0, makeList(m_bytes, word())});
      } else if (width == 2) {
        m_arguments.push_back({true, 0, makeList(m_shorts, word())});
      } else {
        m_arguments.push_back({true, 0, makeList(m_words, word())});
      }
      break;
    case 's':
      m_strings.push_back(std::make_unique<std::string>(decodeBytes(word())));
      m_arguments.push_back({true, 0, m_strings.back().get()});
      break;
    case 'S':
      m_strings.push_back(std::make_unique<std::string>(decodeBytes(word())));
      m_arguments.push_back({false, static_cast<int>(m_strings.back()->size()), nullptr});
      m_arguments.push_back({true, 0, m_strings.back()->data()});
      break;
    case '%':
      break;
    default:
      throw std::invalid_argument(std::string("unknown directive %") + format[i]);
    }
  }
  if (next != words.size()) {
    throw std::invalid_argument("too many arguments for " + format);
  }
  if (m_arguments.size() > kMaxArguments) {
    throw std::invalid_argument("too many fields");
  }
}

void MessageArguments::send(brimlock::IStream *stream) const
{
  std::vector<bool> isPointer;
  std::vector<int> numbers;
  std::vector<const void *> pointers;
  for (const auto &argument : m_arguments) {
    isPointer.push_back(argument.isPointer);
    numbers.push_back(argument.number);
    pointers.push_back(argument.pointer);
  }
  callWritef(Call{stream, m_format.c_str()}, isPointer, numbers, pointers, 0);
}
