#pragma once

// Time-critical scheduling for the threads that carry audio: the worker, and the media
// machinery's threads that send and receive the voice and the echo reference. Every 10 ms each
// of them needs a little of the processor, within the 10 ms; at normal priority a busy computer
// can hold one back for longer than the pipelines wait for sound, and the sound has a gap.

namespace brimlock::audio {

// The calling thread becomes time-critical, as audio work is on the platform. Refused, the
// thread goes on as it is; the log says so once per program.
void makeThreadTimeCritical();

} // namespace brimlock::audio
