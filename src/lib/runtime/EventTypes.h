#pragma once

#include <cstdint>

namespace brimlock {

// The one numbered table of event types shared by every component of the core. The numbers are
// part of the contract: add new types at the end only.
//
// Types below ClientConnected have special meaning to the queue: Unknown is never queued (as a
// handler key it catches every type of a target that has no handler of its own), System events
// are written by a buffer, and Timer events carry the queue's own timer data. None of the three
// has its data released by the queue.
enum class EventTypes : std::uint32_t {
  Unknown = 0,
  Quit = 1,   // optional data object ExitEventData; ends the queue's loop
  System = 2, // data set by the buffer
  Timer = 3,  // data: the queue's IEventQueue::TimerEvent
  ClientConnected = 4,
  ClientConnectionRefused = 5, // Client::FailInfo
  ClientConnectionFailed = 6,  // Client::FailInfo
  ClientDisconnected = 7,
  ClientDisconnectRequested = 8, // data object Client::DisconnectRequest
  StreamInputReady = 9,
  StreamOutputFlushed = 10,
  StreamOutputError = 11,
  StreamInputShutdown = 12,
  StreamOutputShutdown = 13,
  StreamInputFormatError = 14,
  SocketConnected = 15,
  SocketSecureConnected = 16,
  SocketConnectionFailed = 17, // std::string reason, released by the queue
  ListenSocketConnecting = 18,
  SocketDisconnected = 19,
  ComputerConfirmSleep = 20, // power notification id as a plain value, DontFreeData
  ClientAccepted = 21,
  ClientAcceptFailed = 22,
  ClientProxyReady = 23,
  ClientProxyDisconnected = 24,
  ClientProxyUnknownSuccess = 25,
  ClientProxyUnknownFailure = 26,
  ServerComputerConnected = 27, // the connected computer's name
  ServerDisconnected = 28,
  ServerSwitchToComputer = 29, // data object Server::SwitchToComputerInfo
  ServerToggleComputer = 30,
  ServerSwitchInDirection = 31,    // data object Server::SwitchInDirectionInfo
  ServerKeyboardBroadcast = 32,    // data object Server::KeyboardBroadcastInfo
  ServerLockCursorToComputer = 33, // data object Server::LockCursorToComputerInfo
  ServerComputerSwitched = 34,     // data object Server::SwitchToComputerInfo (destination)
  ServerAppReloadConfig = 35,
  ServerAppForceReconnect = 36,
  ServerAppResetServer = 37,
  KeyStateKeyDown = 38,          // IKeyState::KeyInfo
  KeyStateKeyUp = 39,            // IKeyState::KeyInfo
  KeyStateKeyRepeat = 40,        // IKeyState::KeyInfo with the repeat count
  PrimaryButtonDown = 41,        // IPrimaryComputer::ButtonInfo
  PrimaryButtonUp = 42,          // IPrimaryComputer::ButtonInfo
  PrimaryMotionOnPrimary = 43,   // IPrimaryComputer::MotionInfo, absolute
  PrimaryMotionOnSecondary = 44, // IPrimaryComputer::MotionInfo, deltas
  PrimaryWheel = 45,             // IPrimaryComputer::WheelInfo
  PrimaryScreensaverActivated = 46,
  PrimaryScreensaverDeactivated = 47,
  PrimaryHotKeyDown = 48, // IPrimaryComputer::HotKeyInfo
  PrimaryHotKeyUp = 49,   // IPrimaryComputer::HotKeyInfo
  PrimaryFakeInputBegin = 50,
  PrimaryFakeInputEnd = 51,
  ComputerError = 52,
  ComputerShapeChanged = 53,
  ComputerSuspend = 54,
  ComputerResume = 55,
  ClipboardGrabbed = 56, // 8-byte record: clipboard id (u8), sequence number (u32 at byte 4)
  ClipboardChanged = 57, // the same 8-byte record
  ClipboardSending = 58, // data object ClipboardChunk
  ComputerCapturedInput = 59, // a platform back end's raw captured input, handed to the core thread
};

} // namespace brimlock
