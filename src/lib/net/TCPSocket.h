#pragma once

#include "net/ConnectFailure.h"
#include "net/IDataSocket.h"
#include "net/StreamBuffer.h"
#include "runtime/CondVar.h"
#include "runtime/EventTypes.h"
#include "runtime/IArchNetwork.h"
#include "runtime/Mutex.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class IEventQueue;
class ISocketMultiplexerJob;
class SocketMultiplexer;

// A non-blocking TCP connection that queues its input and output in memory.
//
// Threads: the core thread calls the public operations, none of which waits on
// the network except flush (bounded). The multiplexer's thread runs the
// socket's jobs, which move bytes between the platform socket and the buffers
// and post events. The socket's mutex guards the buffers, the state flags and
// the handle. The job's platform reads run with it released, so that the user
// takes buffered input meanwhile; the job's events are posted whenever it
// releases the mutex (for a read, and at its end), since the user they wake
// takes it at once. Other events are posted with it held (lock order: socket,
// then event queue).
//
// Events, all addressed to getEventTarget() (the socket itself):
// StreamInputReady when bytes arrive in an empty input buffer (the input buffer
// is bounded: while it holds kMaxInputBuffer bytes or more the socket stops
// reading, and reads on once the user has brought it down to kResumeInputBuffer);
// StreamOutputFlushed when the output buffer has been written out;
// StreamOutputError on a write that cannot be queued or fails;
// StreamInputShutdown when the peer ends its side or the connection breaks (bytes
// already received stay readable, and are announced before the end) or on
// shutdownInput; StreamOutputShutdown on shutdownOutput or a
// broken pipe; SocketConnected; SocketConnectionFailed with a std::string
// reason (released by the queue); SocketDisconnected when the
// connection is gone.
class TCPSocket : public IDataSocket
{
public:
  // What a read or write step asks of the job that called it.
  enum class JobResult { Break = -1, Retry = 0, New = 1 };

  // How long flush waits for the output to drain before it gives up (the output
  // stays queued).
  static constexpr double kFlushTimeout = 3.0;
  // The most unread input the socket takes from the network (a pass may go
  // over it by one read).
  static constexpr uint32_t kMaxInputBuffer = 1024 * 1024;
  // Once stopped by a full buffer, reading resumes when the user has brought the buffer down to
  // this.
  static constexpr uint32_t kResumeInputBuffer = kMaxInputBuffer / 2;

  // A new, unconnected socket. Throws SocketCreateException.
  TCPSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer, IArchNetwork::AddressFamily family);
  // Adopts an accepted, connected handle. The socket is serviced once
  // startServicing is called, so that the multiplexer never runs a job of an
  // object that is still being built.
  TCPSocket(IEventQueue *events, SocketMultiplexer *socketMultiplexer, ArchSocket socket);
  ~TCPSocket() override;

  // Registers the job for the socket's current state (see the accepting
  // constructor).
  void startServicing();

  // ISocket
  void bind(const NetworkAddress &address) override;
  void close() override;
  void *getEventTarget() const override;

  // IStream
  uint32_t read(void *buffer, uint32_t n) override;
  void write(const void *buffer, uint32_t n) override;
  // Waits until the queued output has been written, the output side is closed,
  // or kFlushTimeout has passed. Must not be called on the multiplexer's
  // thread.
  void flush() override;
  void shutdownInput() override;
  void shutdownOutput() override;
  bool isReady() const override;
  uint32_t getSize() const override;
  // The output still queued in the socket (not yet handed to the platform).
  uint32_t getOutputSize() const override;

  // IDataSocket
  void connect(const NetworkAddress &address) override;
  bool isFatal() const override;
  std::string getPeerHost() const override;
  // Set by the listening socket that accepted this one.
  void setPeerHost(const std::string &host);

protected:
  // The job for the current state: connecting, connected, or none. Called with
  // the mutex held.
  virtual ISocketMultiplexerJob *newJob();
  // Move bytes between the platform socket and the buffers; called by the
  // connected job with the mutex held. Platform exceptions are handled by the
  // caller. A subclass that overrides them stops the job (close) in its own
  // destructor: the multiplexer's thread may otherwise call into a part of the
  // object that is already gone.
  virtual JobResult doRead();
  virtual JobResult doWrite();

  // Hands the job to the multiplexer, or removes the socket from it for null (nothing to do when
  // it was removed already). Never called with the mutex held, nor on the multiplexer's thread.
  void setJob(ISocketMultiplexerJob *job);
  // A job that the caller hands to the multiplexer itself, at once (with another socket's job):
  // the socket counts it as registered.
  ISocketMultiplexerJob *jobToRegister(ISocketMultiplexerJob *job);
  // Posts the event to the socket's target; inside the connected job, once the job has released
  // the mutex.
  void sendEvent(brimlock::EventTypes type);
  void sendConnectionFailedEvent(const char *text, ConnectFailure::Kind kind = ConnectFailure::Kind::Other);
  void discardWrittenData(uint32_t count);

  // State changes; each called with the mutex held.
  void onConnected();
  void onInputShutdown();
  void onOutputShutdown();
  void onDisconnected();
  // Ends a connection that broke (reset or socket error) and reports it; the input already
  // received stays readable.
  void reportBroken();
  // Inside the connected job: releases the mutex for work that does not need it (a platform read,
  // a decryption), first posting the events the job has held back. The caller takes the mutex again
  // (getMutex().lock()) before it touches the socket's state, and rechecks that state then.
  void releaseMutexInJob();
  // Makes the chunk size bytes long to read or decrypt into, taking a spare chunk of the input
  // buffer when it has too little room (a chunk handed to the buffer is left empty). Called with
  // the mutex held.
  void prepareChunk(std::vector<uint8_t> &chunk, size_t size);
  // Queues the first n bytes of the chunk as input, announcing them when the buffer was empty; a
  // large piece is queued without a copy and leaves the chunk empty. Called with the mutex held.
  void keepInput(std::vector<uint8_t> &chunk, size_t n);

  ArchSocket getSocket() const { return m_socket; }
  Mutex &getMutex() { return m_mutex; }
  // The accepting listener's record of the peer; called with the mutex held.
  const std::string &peerHostLocked() const { return m_peerHost; }
  IEventQueue *getEvents() const { return m_events; }
  SocketMultiplexer *getSocketMultiplexer() const { return m_socketMultiplexer; }
  bool isReadable() const { return m_readable; }
  // Whether the job should wait for input: readable and room in the buffer.
  bool wantsInput() const { return m_readable && m_inputBuffer.getSize() < kMaxInputBuffer; }
  bool isWritable() const { return m_writable; }
  bool isConnected() const { return m_connected; }
  StreamBuffer &getInputBuffer() { return m_inputBuffer; }
  StreamBuffer &getOutputBuffer() { return m_outputBuffer; }

private:
  void init();
  void setFlushed();
  // Closes one direction; announces it and renews the job when that side was open.
  void shutdownSide(bool input);
  ISocketMultiplexerJob *serviceConnecting(ISocketMultiplexerJob *job, bool read, bool write, bool error);
  ISocketMultiplexerJob *serviceConnected(ISocketMultiplexerJob *job, bool read, bool write, bool error);
  JobResult writeStep();
  JobResult readStep();
  // One platform read into m_readChunk, with the mutex released for the call (and held again
  // when it returns, also by an exception). Called by doRead.
  size_t readUnlocked(bool &endOfStream);

  StreamBuffer m_inputBuffer;
  StreamBuffer m_outputBuffer;
  // The chunk the platform reads into; used by the multiplexer's thread only.
  std::vector<uint8_t> m_readChunk;
  bool m_readable = false;
  bool m_writable = false;
  bool m_connected = false;
  // The registered job (or none) does not read because the input buffer was full.
  bool m_inputPaused = false;
  Mutex m_mutex;
  ArchSocket m_socket = nullptr;
  IEventQueue *m_events;
  CondVar<bool> m_flushed;
  SocketMultiplexer *m_socketMultiplexer;
  // A job was handed to the multiplexer since the socket was last removed from it (the job may
  // have ended itself since).
  std::atomic<bool> m_jobRegistered{false};
  std::string m_peerHost;
};
