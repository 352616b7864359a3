#include "net/TCPSocket.h"

#include "net/NetworkAddress.h"
#include "net/SocketMultiplexer.h"
#include "net/TSocketMultiplexerMethodJob.h"
#include "runtime/Arch.h"
#include "runtime/ArchNetworkException.h"
#include "runtime/Event.h"
#include "runtime/IEventQueue.h"
#include "runtime/LatencyProbe.h"
#include "runtime/Lock.h"
#include "runtime/Log.h"
#include "runtime/SocketException.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using brimlock::EventTypes;

constexpr uint32_t kReadChunk = 64 * 1024;
constexpr uint32_t kWriteChunk = 64 * 1024;

unsigned handleId(ArchSocket socket)
{
  return static_cast<unsigned>(reinterpret_cast<uintptr_t>(socket));
}

QString cause(const std::exception &e)
{
  return QString::fromLocal8Bit(e.what());
}

// The kind of a connect's failure, as the platform's error names it.
ConnectFailure::Kind connectFailureKind(const ArchNetworkException &e)
{
  if (dynamic_cast<const ArchNetworkConnectionRefusedException *>(&e) != nullptr) {
    return ConnectFailure::Kind::Refused;
  }
  if (dynamic_cast<const ArchNetworkNoRouteException *>(&e) != nullptr) {
    return ConnectFailure::Kind::Unreachable;
  }
  if (dynamic_cast<const ArchNetworkTimedOutException *>(&e) != nullptr) {
    return ConnectFailure::Kind::TimedOut;
  }
  return ConnectFailure::Kind::Other;
}

using PendingEvents = std::vector<std::pair<IEventQueue *, Event>>;

// The events a connected socket's job posts on this thread while it holds the socket's mutex.
thread_local PendingEvents *tJobEvents = nullptr;

void postPending(PendingEvents &events)
{
  for (const auto &[queue, event] : events) {
    queue->addEvent(event);
  }
  events.clear();
}

// Holds back the events of a connected socket's job and posts them, in order, whenever the job
// releases the socket's mutex: for a platform read, and at its end (declare it before the lock).
// The reader they wake goes straight for that mutex, and woken while the job still held it, it
// would sleep once more until the job let go.
class JobEvents
{
public:
  JobEvents() : m_outer(tJobEvents) { tJobEvents = &m_events; }
  JobEvents(const JobEvents &) = delete;
  JobEvents &operator=(const JobEvents &) = delete;
  ~JobEvents()
  {
    tJobEvents = m_outer;
    postPending(m_events);
  }

private:
  PendingEvents *m_outer;
  PendingEvents m_events;
};

} // namespace

TCPSocket::TCPSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer,
                     IArchNetwork::AddressFamily family)
    : m_events(events), m_flushed(&m_mutex, true), m_socketMultiplexer(socketMultiplexer)
{
  try {
    m_socket = Arch::getInstance()->newSocket(family, IArchNetwork::SocketType::Stream);
  } catch (const ArchNetworkException &e) {
    throw SocketCreateException(cause(e));
  }
  brimlock::log("%z4opening new socket: %08X", handleId(m_socket));
  init();
}

TCPSocket::TCPSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer, ArchSocket socket)
    : m_socket(socket), m_events(events), m_flushed(&m_mutex, true), m_socketMultiplexer(socketMultiplexer)
{
  brimlock::log("%z4opening new socket: %08X", handleId(m_socket));
  init();
  Lock lock(&m_mutex);
  onConnected();
}

TCPSocket::~TCPSocket()
{
  try {
    close();
  } catch (const std::runtime_error &) {
    brimlock::log("%z4error while TCP socket destruction");
  }
  // The multiplexer no longer runs a job of ours: whatever we posted and is still queued
  // (the disconnection just now among it) goes with us.
  m_events->removeHandlers(this);
}

void TCPSocket::init()
{
  m_connected = false;
  m_readable = false;
  m_writable = false;
  try {
    Arch::getInstance()->setNoDelayOnSocket(m_socket, true);
    Arch::getInstance()->setKeepAliveOnSocket(m_socket, true);
  } catch (const ArchNetworkException &e) {
    try {
      Arch::getInstance()->closeSocket(m_socket);
    } catch (const ArchNetworkException &closeError) {
      brimlock::log("%z2error closing socket: %s", closeError.what());
    }
    m_socket = nullptr;
    throw SocketCreateException(cause(e));
  }
}

void TCPSocket::startServicing()
{
  ISocketMultiplexerJob *job = nullptr;
  {
    Lock lock(&m_mutex);
    job = newJob();
  }
  setJob(job);
}

void TCPSocket::bind(const NetworkAddress &address)
{
  try {
    Arch::getInstance()->bindSocket(m_socket, address.getAddress());
  } catch (const ArchNetworkAddressInUseException &e) {
    throw SocketAddressInUseException(cause(e));
  } catch (const ArchNetworkException &e) {
    throw SocketBindException(cause(e));
  }
}

void TCPSocket::close()
{
  brimlock::log("%z4closing socket: %08X", handleId(m_socket));

  // Before taking the mutex: removing the job waits for the multiplexer's pass,
  // whose jobs take it.
  setJob(nullptr);

  Lock lock(&m_mutex);
  if (m_connected) {
    sendEvent(EventTypes::SocketDisconnected);
  }
  onDisconnected();

  if (m_socket != nullptr) {
    ArchSocket socket = m_socket;
    m_socket = nullptr;
    try {
      Arch::getInstance()->closeSocket(socket);
    } catch (const ArchNetworkException &e) {
      brimlock::log("%z2error closing socket: %s", e.what());
    }
  }
}

void *TCPSocket::getEventTarget() const
{
  return const_cast<TCPSocket *>(this);
}

uint32_t TCPSocket::read(void *buffer, uint32_t n)
{
  ISocketMultiplexerJob *job = nullptr;
  {
    Lock lock(&m_mutex);
    n = std::min(n, m_inputBuffer.getSize());
    if (buffer != nullptr) {
      m_inputBuffer.read(buffer, n);
    } else {
      m_inputBuffer.pop(n);
    }

    if (n != 0 && m_inputBuffer.getSize() == 0 && !m_readable && !m_writable && m_connected) {
      sendEvent(EventTypes::SocketDisconnected);
      m_connected = false;
    }
    if (!m_inputPaused || m_inputBuffer.getSize() > kResumeInputBuffer || !wantsInput()) {
      return n;
    }
    // Room again: wait for input once more. Not at the first byte of room: each renewal is a
    // hand-off to the multiplexer's thread, worth it only for a large read.
    job = newJob();
  }
  setJob(job);
  return n;
}

void TCPSocket::write(const void *buffer, uint32_t n)
{
  brimlock::latency::mark(brimlock::latency::Stage::Sent);
  // A large write is copied before the lock is taken: the copy (and the fresh memory it may
  // touch) must not hold up the multiplexer, which needs the lock to send what is queued.
  std::vector<uint8_t> chunk;
  if (n >= StreamBuffer::kOwnChunkSize) {
    {
      Lock lock(&m_mutex);
      chunk = m_outputBuffer.takeSpare();
    }
    const auto *bytes = static_cast<const uint8_t *>(buffer);
    chunk.assign(bytes, bytes + n);
  }
  ISocketMultiplexerJob *job = nullptr;
  {
    Lock lock(&m_mutex);
    if (!m_writable) {
      sendEvent(EventTypes::StreamOutputError);
      return;
    }
    if (n == 0) {
      return;
    }
    const bool wasEmpty = m_outputBuffer.getSize() == 0;
    if (chunk.empty()) {
      m_outputBuffer.write(buffer, n);
    } else {
      m_outputBuffer.write(std::move(chunk));
    }
    m_flushed = false;
    if (!m_connected) {
      if (!wasEmpty) {
        // The job already waits for the connection.
        return;
      }
      job = newJob();
    } else {
      // Write at once on this thread instead of waiting for the multiplexer's next pass, whether
      // or not bytes were already queued (they go first): the queue then only holds what the
      // platform does not take, and stays small and warm while the peer keeps up.
      const bool readable = m_readable;
      if (writeStep() == JobResult::Break) {
        job = nullptr;
      } else if (!wasEmpty && m_connected && m_writable) {
        // The job that waited for the earlier bytes stands; one left stale by this write is
        // renewed by its own run.
        return;
      } else if (m_outputBuffer.getSize() == 0 && m_connected && m_writable && m_readable == readable) {
        // All of it went out and the registered job still fits.
        return;
      } else {
        job = newJob();
      }
    }
  }
  setJob(job);
}

void TCPSocket::flush()
{
  Lock lock(&m_mutex);
  const double deadline = Arch::time() + kFlushTimeout;
  while (!static_cast<bool>(m_flushed)) {
    const double left = deadline - Arch::time();
    if (left <= 0.0) {
      brimlock::log("%z2flush gave up after %.0f seconds, %u bytes still queued", kFlushTimeout,
                    m_outputBuffer.getSize());
      return;
    }
    m_flushed.wait(left);
  }
}

void TCPSocket::shutdownInput()
{
  shutdownSide(true);
}

void TCPSocket::shutdownOutput()
{
  shutdownSide(false);
}

void TCPSocket::shutdownSide(bool input)
{
  ISocketMultiplexerJob *job = nullptr;
  {
    Lock lock(&m_mutex);
    if (m_socket != nullptr) {
      try {
        if (input) {
          Arch::getInstance()->closeSocketForRead(m_socket);
        } else {
          Arch::getInstance()->closeSocketForWrite(m_socket);
        }
      } catch (const ArchNetworkException &e) {
        brimlock::log("%z2error closing socket: %s", e.what());
      }
    }
    if (!(input ? m_readable : m_writable)) {
      return;
    }
    if (input) {
      sendEvent(EventTypes::StreamInputShutdown);
      onInputShutdown();
    } else {
      sendEvent(EventTypes::StreamOutputShutdown);
      onOutputShutdown();
    }
    job = newJob();
  }
  setJob(job);
}

bool TCPSocket::isReady() const
{
  Lock lock(&m_mutex);
  return m_inputBuffer.getSize() > 0;
}

uint32_t TCPSocket::getSize() const
{
  Lock lock(&m_mutex);
  return m_inputBuffer.getSize();
}

uint32_t TCPSocket::getOutputSize() const
{
  Lock lock(&m_mutex);
  return m_outputBuffer.getSize();
}

std::string TCPSocket::getPeerHost() const
{
  Lock lock(&m_mutex);
  return m_peerHost;
}

void TCPSocket::setPeerHost(const std::string &host)
{
  Lock lock(&m_mutex);
  m_peerHost = host;
}

void TCPSocket::connect(const NetworkAddress &address)
{
  ISocketMultiplexerJob *job = nullptr;
  {
    Lock lock(&m_mutex);
    if (m_socket == nullptr || m_connected) {
      sendConnectionFailedEvent("busy");
      return;
    }
    try {
      if (Arch::getInstance()->connectSocket(m_socket, address.getAddress())) {
        sendEvent(EventTypes::SocketConnected);
        m_connected = true;
        m_readable = true;
      }
    } catch (const ArchNetworkException &e) {
      throw SocketConnectException(cause(e));
    }
    // A connection in progress waits in the connecting job for writability.
    m_writable = true;
    job = newJob();
  }
  setJob(job);
}

bool TCPSocket::isFatal() const
{
  brimlock::log("%z1isFatal() not valid for non-secure connections");
  return false;
}

ISocketMultiplexerJob *TCPSocket::newJob()
{
  if (m_socket == nullptr) {
    return nullptr;
  }
  if (!m_connected) {
    if (!m_readable && !m_writable) {
      return nullptr;
    }
    return new TSocketMultiplexerMethodJob<TCPSocket>(this, &TCPSocket::serviceConnecting, m_socket,
                                                      m_readable, m_writable);
  }
  const bool writable = m_writable && m_outputBuffer.getSize() > 0;
  m_inputPaused = m_readable && !wantsInput();
  if (!wantsInput() && !writable) {
    return nullptr;
  }
  return new TSocketMultiplexerMethodJob<TCPSocket>(this, &TCPSocket::serviceConnected, m_socket,
                                                    wantsInput(), writable);
}

TCPSocket::JobResult TCPSocket::doRead()
{
  bool endOfStream = false;
  size_t n = readUnlocked(endOfStream);
  if (!m_readable) {
    // The core thread ended the input while the mutex was released (shutdownInput, or a write
    // that met the break): as if its call had come first, what was read goes.
    return JobResult::New;
  }
  if (n > 0) {
    brimlock::latency::mark(brimlock::latency::Stage::Received);
    keepInput(m_readChunk, n);
    // Keep reading while data comes, up to the bound; an end of stream met
    // here is seen at the next pass, when it is the first thing read. A read
    // that did not fill the chunk has emptied the socket: one more would only
    // find it empty.
    while (n == kReadChunk && wantsInput()) {
      n = readUnlocked(endOfStream);
      if (n == 0 || !m_readable) {
        break;
      }
      keepInput(m_readChunk, n);
    }
    // A full buffer: a new job without the wish to read.
    return wantsInput() ? JobResult::Retry : JobResult::New;
  }

  if (!endOfStream) {
    // Nothing to read after all: the socket would block.
    return JobResult::Retry;
  }

  // The peer has ended its sending side.
  sendEvent(EventTypes::StreamInputShutdown);
  if (!m_writable && m_inputBuffer.getSize() == 0) {
    sendEvent(EventTypes::SocketDisconnected);
    m_connected = false;
  }
  m_readable = false;
  return JobResult::New;
}

size_t TCPSocket::readUnlocked(bool &endOfStream)
{
  prepareChunk(m_readChunk, kReadChunk);
  // The platform call runs without the mutex, so that the user can take what is already buffered
  // meanwhile instead of waiting for the read (and the multiplexer for the user's copy). The
  // handle stays valid: closing the socket first removes its job, which waits for this pass.
  releaseMutexInJob();
  size_t n = 0;
  try {
    n = Arch::getInstance()->readSocket(m_socket, m_readChunk.data(), kReadChunk, endOfStream);
  } catch (const ArchNetworkException &) {
    m_mutex.lock();
    if (!m_readable) {
      // The input already ended on the core thread, which reported it.
      endOfStream = false;
      return 0;
    }
    throw;
  }
  m_mutex.lock();
  return n;
}

void TCPSocket::releaseMutexInJob()
{
  m_mutex.unlock();
  if (tJobEvents != nullptr) {
    postPending(*tJobEvents);
  }
}

void TCPSocket::prepareChunk(std::vector<uint8_t> &chunk, size_t size)
{
  if (chunk.capacity() < size) {
    chunk = m_inputBuffer.takeSpare();
  }
  // Only what the chunk did not hold before is initialised: a spare chunk mostly held a full read.
  chunk.resize(size);
}

void TCPSocket::keepInput(std::vector<uint8_t> &chunk, size_t n)
{
  // Announced before reading on: a reset met later reports the break after these bytes. The user
  // may have emptied the buffer while the mutex was released: then this is new input again.
  if (m_inputBuffer.getSize() == 0) {
    sendEvent(EventTypes::StreamInputReady);
  }
  if (n >= StreamBuffer::kOwnChunkSize) {
    // A large read is queued as it is, without a copy; a small one is copied, so that the
    // buffer's memory stays near what it holds.
    chunk.resize(n);
    m_inputBuffer.write(std::move(chunk));
    chunk = {};
  } else {
    m_inputBuffer.write(chunk.data(), static_cast<uint32_t>(n));
  }
}

TCPSocket::JobResult TCPSocket::doWrite()
{
  // Bounded pieces, so that a long queue is not joined whole for each write; as many as the
  // platform takes in this pass.
  bool wrote = false;
  while (m_outputBuffer.getSize() > 0) {
    const uint32_t size = m_outputBuffer.pieceSize(kWriteChunk);
    const size_t n = Arch::getInstance()->writeSocket(m_socket, m_outputBuffer.peek(size), size);
    if (n == 0) {
      break;
    }
    wrote = true;
    discardWrittenData(static_cast<uint32_t>(n));
    if (n < size) {
      break;
    }
  }
  return wrote ? JobResult::New : JobResult::Retry;
}

void TCPSocket::setJob(ISocketMultiplexerJob *job)
{
  if (job == nullptr) {
    // Each removal is a hand-off that waits for the multiplexer's pass; a socket that was removed
    // already (a TLS socket's close removes it, and then its TCP close again) has nothing to wait
    // for.
    if (m_jobRegistered.exchange(false)) {
      m_socketMultiplexer->removeSocket(this);
    }
  } else {
    m_jobRegistered = true;
    m_socketMultiplexer->addSocket(this, job);
  }
}

ISocketMultiplexerJob *TCPSocket::jobToRegister(ISocketMultiplexerJob *job)
{
  m_jobRegistered = true;
  return job;
}

void TCPSocket::sendEvent(brimlock::EventTypes type)
{
  if (tJobEvents != nullptr) {
    tJobEvents->emplace_back(m_events, Event(type, getEventTarget()));
    return;
  }
  m_events->addEvent(Event(type, getEventTarget()));
}

void TCPSocket::sendConnectionFailedEvent(const char *text, ConnectFailure::Kind kind)
{
  // The queue deletes the reason and its kind after dispatch, and also when
  // the event is still pending at shutdown or has no handler.
  Event event(EventTypes::SocketConnectionFailed, getEventTarget(), new std::string(text), Event::NoFlags,
              new ConnectFailure(kind));
  event.setDataRelease(&Event::deleteObject<std::string>);
  m_events->addEvent(event);
}

void TCPSocket::discardWrittenData(uint32_t count)
{
  m_outputBuffer.pop(count);
  if (m_outputBuffer.getSize() == 0) {
    sendEvent(EventTypes::StreamOutputFlushed);
    setFlushed();
  }
}

void TCPSocket::setFlushed()
{
  m_flushed = true;
  m_flushed.broadcast();
}

void TCPSocket::onConnected()
{
  m_connected = true;
  m_readable = true;
  m_writable = true;
}

void TCPSocket::onInputShutdown()
{
  m_inputBuffer.pop(m_inputBuffer.getSize());
  m_readable = false;
}

void TCPSocket::onOutputShutdown()
{
  m_outputBuffer.pop(m_outputBuffer.getSize());
  m_writable = false;
  setFlushed();
}

void TCPSocket::onDisconnected()
{
  onInputShutdown();
  onOutputShutdown();
  m_connected = false;
}

void TCPSocket::reportBroken()
{
  // A reset or a socket error ends the input as surely as an orderly end of stream: readers of
  // the stream (who do not watch the socket's own disconnection) must learn it too, or a peer
  // that went away with data unread would seem connected until the next write fails.
  // What arrived before the break stays readable, as after an orderly end of stream.
  const bool inputOpen = m_readable;
  onOutputShutdown();
  m_readable = false;
  m_connected = false;
  sendEvent(EventTypes::SocketDisconnected);
  if (inputOpen) {
    sendEvent(EventTypes::StreamInputShutdown);
  }
}

ISocketMultiplexerJob *TCPSocket::serviceConnecting(ISocketMultiplexerJob *job, bool, bool write, bool)
{
  Lock lock(&m_mutex);
  if (m_connected) {
    // A job registered by the core thread after the connection was made:
    // replace it.
    return newJob();
  }
  try {
    Arch::getInstance()->throwErrorOnSocket(m_socket);
  } catch (const ArchNetworkException &e) {
    sendConnectionFailedEvent(e.what(), connectFailureKind(e));
    onDisconnected();
    return newJob();
  }
  if (write) {
    sendEvent(EventTypes::SocketConnected);
    onConnected();
    return newJob();
  }
  return job;
}

ISocketMultiplexerJob *TCPSocket::serviceConnected(ISocketMultiplexerJob *job, bool read, bool write,
                                                   bool error)
{
  // The multiplexer runs the job while it holds its job list, so the socket outlives the posting.
  // Declared before the lock, so that the held-back events are posted after it is released.
  const JobEvents events;
  const Lock lock(&m_mutex);
  if (!m_connected) {
    // A job registered by the core thread after the connection had ended.
    return newJob();
  }
  if (error) {
    // The peer sent what is still queued before it went away: read it first, so that it is
    // delivered before the break is reported (the read usually meets the break itself).
    if (wantsInput() && readStep() == JobResult::Break) {
      return nullptr;
    }
    if (!m_connected) {
      return newJob();
    }
    if (m_readable && !wantsInput()) {
      // The input buffer is full: the rest is read, and the break met, once the user has taken
      // from it (read renews the job); a job meanwhile would only see the error again.
      m_inputPaused = true;
      return nullptr;
    }
    reportBroken();
    return newJob();
  }

  JobResult writeResult = JobResult::Retry;
  JobResult readResult = JobResult::Retry;
  if (write) {
    writeResult = writeStep();
  }
  if (read && wantsInput()) {
    readResult = readStep();
  }

  if (writeResult == JobResult::Break || readResult == JobResult::Break) {
    return nullptr;
  }
  // A job whose interests no longer match the state (registered by the core
  // thread while this pass changed it) is renewed too, so that a stale interest
  // never makes the poll spin.
  const bool stale =
      job->isReadable() != wantsInput() || job->isWritable() != (m_writable && m_outputBuffer.getSize() > 0);
  if (writeResult == JobResult::New || readResult == JobResult::New || stale) {
    return newJob();
  }
  return job;
}

TCPSocket::JobResult TCPSocket::writeStep()
{
  try {
    return doWrite();
  } catch (const ArchNetworkShutdownException &) {
    onOutputShutdown();
    sendEvent(EventTypes::StreamOutputShutdown);
    if (!m_readable && m_inputBuffer.getSize() == 0) {
      sendEvent(EventTypes::SocketDisconnected);
      m_connected = false;
    }
  } catch (const ArchNetworkDisconnectedException &) {
    reportBroken();
  } catch (const ArchNetworkException &e) {
    brimlock::log("%z2error writing socket: %s", e.what());
    sendEvent(EventTypes::StreamOutputError);
    reportBroken();
  }
  return JobResult::New;
}

TCPSocket::JobResult TCPSocket::readStep()
{
  try {
    return doRead();
  } catch (const ArchNetworkDisconnectedException &) {
    reportBroken();
  } catch (const ArchNetworkException &e) {
    // Any other read error ends the connection too: keeping the socket would
    // report the same error on every pass.
    brimlock::log("%z2error reading socket: %s", e.what());
    reportBroken();
  }
  return JobResult::New;
}
