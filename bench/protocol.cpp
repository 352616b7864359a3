// Throughput of the protocol layer: mouse-move sized messages through writef,
// the packet framing and readf (in memory, and across a loopback TCP
// connection), and clipboards marshalled, chunked and reassembled.

#include "protocol/Clipboard.h"
#include "protocol/ClipboardChunk.h"
#include "protocol/PacketStreamFilter.h"
#include "protocol/ProtocolTypes.h"
#include "protocol/ProtocolUtil.h"
#include "protocol/StreamChunker.h"
#include "runtime/Arch.h"

#include "../tests/support/ManualEventQueue.h"
#include "../tests/support/MemoryStream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

Arch &arch()
{
  static Arch instance;
  return instance;
}

// Two packet filters joined in memory.
struct MemoryPipe
{
  void transfer()
  {
    const std::string bytes = outSocket->written();
    outSocket->clearWritten();
    inSocket->deliver(bytes);
    events.dispatchAll();
  }

  ManualEventQueue events;
  MemoryStream *outSocket = new MemoryStream(&events);
  MemoryStream *inSocket = new MemoryStream(&events);
  PacketStreamFilter out{&events, outSocket, true};
  PacketStreamFilter in{&events, inSocket, true};
};

// Reads every whole message as the protocol code does: code, then fields.
int readMouseMoves(PacketStreamFilter &in)
{
  int count = 0;
  char code[4];
  while (in.read(code, 4) == 4) {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    if (ProtocolUtil::readf(&in, kMsgDMouseMove + 4, &x, &y)) {
      ++count;
    }
  }
  return count;
}

void BM_MouseMovesInMemory(benchmark::State &state)
{
  arch();
  MemoryPipe pipe;
  const int batch = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      ProtocolUtil::writef(&pipe.out, kMsgDMouseMove, i & 0x7FFF, -i & 0x7FFF);
    }
    pipe.transfer();
    if (readMouseMoves(pipe.in) != batch) {
      state.SkipWithError("messages lost");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MouseMovesInMemory)->Arg(1)->Arg(64);

void BM_ClipboardInMemory(benchmark::State &state)
{
  arch();
  MemoryPipe pipe;
  pipe.events.addHandler(brimlock::EventTypes::ClipboardSending, &pipe, [&pipe](const Event &event) {
    ClipboardChunk::send(&pipe.out, event.getDataObject());
  });
  Clipboard source;
  source.open(0);
  source.empty();
  source.add(IClipboard::kText, std::string(static_cast<std::size_t>(state.range(0)), 'c'));
  source.close();

  for (auto _ : state) {
    const std::string data = source.marshall();
    StreamChunker::sendClipboard(data.data(), data.size(), 0, 1, &pipe.events, &pipe);
    pipe.events.dispatchAll();
    pipe.transfer();

    std::string cached;
    ClipboardID id = 0;
    std::uint32_t sequence = 0;
    ClipboardChunkAssemblyState assembly;
    ClipboardChunkAssemblyStatus status = ClipboardChunkAssemblyStatus::Failed;
    char code[4];
    while (pipe.in.read(code, 4) == 4) {
      status = ClipboardChunk::assemble(&pipe.in, cached, id, sequence, assembly, 64 * 1024 * 1024);
    }
    if (status != ClipboardChunkAssemblyStatus::Finished) {
      state.SkipWithError("clipboard not reassembled");
      break;
    }
    Clipboard target;
    target.unmarshall(cached, 0);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ClipboardInMemory)->Arg(64 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
