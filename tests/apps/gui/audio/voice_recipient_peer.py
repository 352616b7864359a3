"""A voice recipient built on aiortc, an independent WebRTC implementation, for the media
session's interoperability test. Talks JSON lines: the first line out is {"fingerprint": <SHA-256
of its DTLS certificate, lower-case hexadecimal>}; then every "sdp" and "candidate" message read
from standard input is applied, the answer goes out as an "sdp" message, and every RTP packet
received goes out as {"type": "rtp", "payloadType", "timestamp", "payload" (hexadecimal)}.
Ends when standard input closes.

Run with the system Python (Debian's python3-aiortc). Candidates: 127.0.0.1 first, then the
host's other IPv4 addresses as aiortc would offer them (the session must ignore those); no STUN.
"""

import asyncio
import json
import sys

import aioice.ice
from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription
from aiortc.rtcrtpreceiver import RTCRtpReceiver
from aiortc.sdp import candidate_from_sdp

_host_addresses = aioice.ice.get_host_addresses


def _addresses(use_ipv4, use_ipv6):
    return ["127.0.0.1"] + [a for a in _host_addresses(use_ipv4, False) if a != "127.0.0.1"]


aioice.ice.get_host_addresses = _addresses


def emit(message):
    sys.stdout.write(json.dumps(message) + "\n")
    sys.stdout.flush()


_handle_rtp = RTCRtpReceiver._handle_rtp_packet


async def _recording_handle_rtp(self, packet, arrival_time_ms):
    emit({"type": "rtp", "payloadType": packet.payload_type, "timestamp": packet.timestamp,
          "payload": packet.payload.hex()})
    # The payload is not real Opus: it is recorded, not decoded.


RTCRtpReceiver._handle_rtp_packet = _recording_handle_rtp


async def main():
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
    certificate = pc._RTCPeerConnection__certificates[0]
    digest = [f for f in certificate.getFingerprints() if f.algorithm == "sha-256"][0]
    emit({"fingerprint": digest.value.replace(":", "").lower()})

    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    session_id = ""
    while True:
        line = await reader.readline()
        if not line:
            break
        message = json.loads(line)
        session_id = message.get("sessionId", session_id)
        if message.get("type") == "sdp" and message.get("sdpType") == "offer":
            await pc.setRemoteDescription(RTCSessionDescription(message["sdp"], "offer"))
            await pc.setLocalDescription(await pc.createAnswer())
            emit({"type": "sdp", "sessionId": session_id, "sdpType": "answer",
                  "sdp": pc.localDescription.sdp})
        elif message.get("type") == "candidate":
            text = message["candidate"]
            for prefix in ("a=", "candidate:"):
                if text.startswith(prefix):
                    text = text[len(prefix):]
            candidate = candidate_from_sdp(text)
            candidate.sdpMid = message.get("mid")
            await pc.addIceCandidate(candidate)
    await pc.close()


asyncio.run(main())
