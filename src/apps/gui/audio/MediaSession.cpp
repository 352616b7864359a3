#include "gui/audio/MediaSession.h"

#include "gui/audio/AudioClock.h"
#include "gui/audio/AudioThreadScheduling.h"
#include "gui/audio/MainThreadCalls.h"
#include "gui/audio/MediaSessionSdp.h"
#include "net/SecureUtils.h"

#include <QFile>
#include <QJsonValue>
#include <QPointer>
#include <QRandomGenerator>

// GLib's headers use "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#define GST_USE_UNSTABLE_API
#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>
#pragma pop_macro("signals")

#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace brimlock::audio {

namespace {

constexpr guint kFirstPort = 24802;
constexpr guint kLastPort = 24833;
// The jitter buffer of the receiving side holds nothing back: the worker orders and times frames.
constexpr guint kReceiveLatencyMs = 0;
constexpr std::uint32_t kMaxVoiceBytes = MediaPacket::kMaxBytes;
constexpr std::uint32_t kReferenceBytes = 960;
// Packets older than this when their turn to be sent comes become gaps instead of delay.
constexpr std::uint64_t kMaxVoiceAgeNs = 150'000'000;
constexpr std::uint64_t kMaxReferenceAgeNs = 40'000'000;
// The reference's clock pair goes out when a packet's capture time is more than this after the
// last pair's.
constexpr std::uint64_t kReferenceClockSpacingNs = 50'000'000;
// At most this much of one track waits in its source before the oldest is dropped.
constexpr guint64 kMaxQueuedBytes = 64 * 1024;

const QString kVoice = QStringLiteral("voice");
const QString kReference = QStringLiteral("reference");

constexpr guint kVoicePayloadType = 111;
constexpr guint kReferencePayloadType = 97;

// The RTP caps of a track, as the media description announces them.
QByteArray trackCaps(const QString &mid, std::uint32_t ssrc)
{
  QByteArray caps;
  if (mid == kVoice) {
    caps = "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111,"
           "encoding-params=(string)2,minptime=(string)20,useinbandfec=(string)1,stereo=(string)0,"
           "sprop-stereo=(string)0";
  } else {
    caps = "application/x-rtp,media=audio,encoding-name=L16,clock-rate=48000,payload=97,"
           "encoding-params=(string)2";
  }
  caps += ",a-mid=(string)" + mid.toLatin1();
  if (ssrc != 0) {
    caps += ",ssrc=(uint)" + QByteArray::number(ssrc);
  }
  return caps;
}

GstCaps *makeCaps(const QString &mid, std::uint32_t ssrc)
{
  return gst_caps_from_string(trackCaps(mid, ssrc).constData());
}

// Posts f to the main thread. The call runs whether or not the session still exists: f decides
// through its own guard.
template <typename F> void postToMain(F &&f)
{
  MainThreadCalls::post(std::forward<F>(f));
}

QString sdpText(const GstWebRTCSessionDescription *description)
{
  gchar *text = gst_sdp_message_as_text(description->sdp);
  const QString result = QString::fromUtf8(text);
  g_free(text);
  return result;
}

// The description of that type made from the text, or null when the text does not parse.
GstWebRTCSessionDescription *parsedDescription(GstWebRTCSDPType type, const QString &text)
{
  GstSDPMessage *message = nullptr;
  if (gst_sdp_message_new_from_text(text.toUtf8().constData(), &message) != GST_SDP_OK) {
    if (message != nullptr) {
      gst_sdp_message_free(message);
    }
    return nullptr;
  }
  return gst_webrtc_session_description_new(type, message);
}

MediaState mediaState(GstWebRTCPeerConnectionState state)
{
  switch (state) {
  case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
    return MediaState::Connected;
  case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
    return MediaState::Disconnected;
  case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
    return MediaState::Failed;
  case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
    return MediaState::Closed;
  default:
    return MediaState::Other;
  }
}

// What the session's threads share about its media, beyond the session's own state: the streaming
// threads hold it, not the session.
struct MediaFlow
{
  // The connection is up and the peer's certificate was checked.
  std::atomic<bool> connected{false};
  // The session ends: the send threads stop waiting for packets.
  std::atomic<bool> ending{false};
  std::atomic<std::uint64_t> voiceGeneration{0};
  // voiceSent is due for the next voice packet sent.
  std::atomic<bool> reportVoice{true};
  // Bit 32 set once voice arrived; the low 32 bits: the newest RTP timestamp.
  std::atomic<std::uint64_t> newestVoice{0};
};

// A track this side sends. Its source's streaming thread (the only one that touches this)
// takes the worker's packets from the ring as they come and hands them to the network.
struct SendFeed
{
  QPointer<MediaSession> owner;
  bool voice = false;
  std::shared_ptr<MediaPacketRing> ring;
  std::shared_ptr<MediaFlow> flow;
  std::uint32_t ssrc = 0;
  std::uint16_t sequence = 0;
  std::uint64_t lastClockNs = 0;
};

// What the receiving path of one track needs; it holds no reference to the session's state.
struct ReceiveTrack
{
  bool reference = false;
  std::shared_ptr<MediaPacketRing> ring;
  std::shared_ptr<MediaFlow> flow;
};

} // namespace

class MediaSession::Impl : public std::enable_shared_from_this<MediaSession::Impl>
{
public:
  QPointer<MediaSession> owner;
  QString sessionId;
  QString peerAddress;
  QString peerFingerprint; // lower-case hexadecimal
  QByteArray localPem;
  QByteArray localDigest; // SHA-256 of the local certificate

  // Set on the main thread; cleared there under trackMutex, under which the media threads read it.
  GstElement *pipeline = nullptr;
  GstElement *webrtc = nullptr;
  std::vector<std::pair<gpointer, gulong>> handlers;
  bool closed = false; // main thread: the media machinery was stopped

  // The sources of the tracks this side sends.
  std::mutex trackMutex;
  GstElement *voiceSource = nullptr;
  GstElement *referenceSource = nullptr;

  std::shared_ptr<MediaFlow> flow = std::make_shared<MediaFlow>();
  const MediaRings rings{std::make_shared<MediaPacketRing>(), std::make_shared<MediaPacketRing>(),
                         std::make_shared<MediaPacketRing>(), std::make_shared<MediaPacketRing>()};
  // Each ring the session receives into has one writer: the first stream of its track.
  std::atomic<bool> voiceInTaken{false};
  std::atomic<bool> referenceInTaken{false};
  // Set once the peer presented another certificate: no later state is reported.
  std::atomic<bool> rejected{false};

  // Local candidates wait until their description has been posted, so the peer never gets a
  // candidate before the description it belongs to.
  std::mutex localMutex;
  bool descriptionPosted = false;
  QStringList localMids;
  std::vector<std::pair<guint, QString>> waitingCandidates;

  QStringList remoteMids;   // main thread
  QStringList answeredMids; // main thread: the tracks an answer takes up

  // Main thread. The negotiation's steps that wait for the media machinery (making a description,
  // setting one) never block this thread: a step starts its request and returns true, and the
  // reply comes back as a posted call that carries on (onReply) and at last ends the step
  // (stepDone). Steps asked for meanwhile wait here and run in their order.
  using Reply = std::function<void(bool ok, const QString &description)>;
  std::deque<std::function<bool()>> steps;
  bool stepWaiting = false;
  Reply onReply;
  bool offered = false;     // an offer was made
  bool remoteTaken = false; // a remote description was accepted

  ~Impl()
  {
    if (pipeline != nullptr) {
      gst_object_unref(pipeline);
    }
  }

  void build(const QString &bindAddress);
  void stop();
  void fail();
  template <typename Callback> void connect(gpointer instance, const char *name, Callback callback);

  void enqueue(std::function<bool()> step);
  void runSteps();
  void stepDone();
  void request(const char *action, GstWebRTCSessionDescription *description, Reply then);
  static void replied(GstPromise *promise, gpointer data);

  bool addSendTrack(const QString &mid);
  bool makeLocal(GstWebRTCSDPType type);
  bool apply(const char *action, GstWebRTCSDPType type, const QString &text, Reply then);
  bool answer(const QString &offer);
  void postLocal(bool offer, const QString &text);
  static void feed(GstAppSrc *source, SendFeed &track);
  static bool send(GstAppSrc *source, SendFeed &track, const MediaPacket &packet);

  void postCandidate(guint mline, const QString &candidate);
  void postCandidateLocked(guint mline, const QString &candidate);
  void onState(GstWebRTCPeerConnectionState state);
  void onPad(GstPad *pad);
  bool peerCertificateMatches();

  static void frameArrived(const ReceiveTrack &track, GstSample *sample);

  // What every callback of the media machinery holds: a weak reference to this state, so that it
  // does nothing once the state is gone. The machinery frees it (once the handler is disconnected
  // or the promise is done with) on whichever thread lets go of it last; its lock orders that
  // after every read of it, and shows the order to the thread sanitizer.
  class CallbackRef
  {
  public:
    explicit CallbackRef(std::weak_ptr<Impl> impl)
    {
      const std::lock_guard lock(m_mutex);
      m_impl = std::move(impl);
    }
    CallbackRef(const CallbackRef &) = delete;
    CallbackRef &operator=(const CallbackRef &) = delete;

    std::shared_ptr<Impl> lock() const
    {
      const std::lock_guard lock(m_mutex);
      return m_impl.lock();
    }

    static void free(gpointer data)
    {
      auto *ref = static_cast<CallbackRef *>(data);
      {
        const std::lock_guard lock(ref->m_mutex);
        ref->m_impl.reset();
      }
      delete ref;
    }
    static void freeClosureData(gpointer data, GClosure *) { free(data); }

  private:
    mutable std::mutex m_mutex;
    std::weak_ptr<Impl> m_impl;
  };
};

template <typename Callback>
void MediaSession::Impl::connect(gpointer instance, const char *name, Callback callback)
{
  const gulong id =
      g_signal_connect_data(instance, name, G_CALLBACK(callback), new CallbackRef(weak_from_this()),
                            CallbackRef::freeClosureData, GConnectFlags(0));
  handlers.emplace_back(instance, id);
}

void MediaSession::Impl::build(const QString &bindAddress)
{
  static std::once_flag initialised;
  std::call_once(initialised, [] { gst_init(nullptr, nullptr); });

  pipeline = gst_pipeline_new(nullptr);
  webrtc = gst_element_factory_make("webrtcbin", nullptr);
  if (pipeline == nullptr || webrtc == nullptr) {
    if (webrtc != nullptr) {
      gst_object_unref(webrtc);
    }
    throw std::runtime_error("the WebRTC elements are not installed");
  }
  gst_object_ref_sink(pipeline);
  gst_bin_add(GST_BIN(pipeline), webrtc);
  // Nothing reads the pipeline's messages: drop them as they are posted. A handler that drops a
  // message owns it, and every message holds its element: one kept would keep the whole
  // pipeline, its threads and its sockets alive after the session ends.
  // A streaming thread announces itself from the thread, as it starts: the threads that carry the
  // media become time-critical there, as the worker is, so that a busy computer does not hold
  // the sound back on its way between the worker and the network.
  GstBus *bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(
      bus,
      [](GstBus *, GstMessage *message, gpointer) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_STREAM_STATUS) {
          GstStreamStatusType type = GST_STREAM_STATUS_TYPE_CREATE;
          gst_message_parse_stream_status(message, &type, nullptr);
          if (type == GST_STREAM_STATUS_TYPE_ENTER) {
            makeThreadTimeCritical();
          }
        }
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      nullptr, nullptr);
  gst_object_unref(bus);

  // No STUN or TURN server: host candidates only, one transport for both tracks.
  g_object_set(webrtc, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", kReceiveLatencyMs,
               nullptr);
  GstWebRTCICE *ice = nullptr;
  g_object_get(webrtc, "ice-agent", &ice, nullptr);
  if (ice == nullptr) {
    throw std::runtime_error("the WebRTC element has no ICE agent");
  }
  g_object_set(ice, "min-rtp-port", kFirstPort, "max-rtp-port", kLastPort, "ice-tcp", FALSE, "ice-udp", TRUE,
               nullptr);
  // The network agent would otherwise ask every router it finds (UPnP) to open the media ports to
  // the internet; media between two computers of the local network needs no such opening.
  GObject *agent = nullptr;
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent") != nullptr) {
    g_object_get(ice, "agent", &agent, nullptr);
  }
  if (agent != nullptr) {
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp") != nullptr) {
      g_object_set(agent, "upnp", FALSE, nullptr);
    }
    g_object_unref(agent);
  }
  gboolean added = FALSE;
  g_signal_emit_by_name(ice, "add-local-ip-address", bindAddress.toUtf8().constData(), &added);
  gst_object_unref(ice);
  if (!added) {
    throw std::runtime_error("cannot bind media to " + bindAddress.toStdString());
  }

  // Each DTLS end presents the control channel's certificate.
  connect(
      pipeline, "deep-element-added", +[](GstBin *, GstBin *, GstElement *element, gpointer data) {
        const std::shared_ptr<Impl> self = static_cast<CallbackRef *>(data)->lock();
        GstElementFactory *factory = gst_element_get_factory(element);
        if (self && factory != nullptr &&
            std::strcmp(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "dtlssrtpdec") == 0) {
          g_object_set(element, "pem", self->localPem.constData(), nullptr);
        }
      });
  connect(
      webrtc, "on-ice-candidate", +[](GstElement *, guint mline, gchar *candidate, gpointer data) {
        if (const std::shared_ptr<Impl> self = static_cast<CallbackRef *>(data)->lock()) {
          self->postCandidate(mline, QString::fromUtf8(candidate));
        }
      });
  connect(
      webrtc, "pad-added", +[](GstElement *, GstPad *pad, gpointer data) {
        if (const std::shared_ptr<Impl> self = static_cast<CallbackRef *>(data)->lock()) {
          self->onPad(pad);
        }
      });
  connect(
      webrtc, "notify::connection-state", +[](GObject *element, GParamSpec *, gpointer data) {
        if (const std::shared_ptr<Impl> self = static_cast<CallbackRef *>(data)->lock()) {
          GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
          g_object_get(element, "connection-state", &state, nullptr);
          self->onState(state);
        }
      });

  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    throw std::runtime_error("cannot start the media pipeline");
  }
}

// Main thread: no callback runs any more once this returns, and the media threads have ended.
void MediaSession::Impl::stop()
{
  if (closed || pipeline == nullptr) {
    return;
  }
  closed = true;
  flow->connected.store(false);
  // The send threads leave their wait for packets, so that the pipeline can stop them.
  flow->ending.store(true);
  rings.voiceOut->wake();
  rings.referenceOut->wake();
  steps.clear();
  stepWaiting = false;
  onReply = {};
  for (const auto &[instance, id] : handlers) {
    g_signal_handler_disconnect(instance, id);
  }
  handlers.clear();
  gst_element_set_state(pipeline, GST_STATE_NULL);
  GstElement *stopped = nullptr;
  {
    const std::lock_guard lock(trackMutex);
    voiceSource = nullptr;
    referenceSource = nullptr;
    stopped = std::exchange(pipeline, nullptr);
  }
  // Freed here on the main thread, not wherever this state is released last (a callback in
  // flight may hold it): the peer connection joins its own threads as it goes.
  gst_object_unref(stopped);
  webrtc = nullptr;
}

// Main thread: a step of the negotiation that the media machinery turned down ends the session as
// a failed connection.
void MediaSession::Impl::fail()
{
  stop();
  postToMain([owner = owner] {
    if (owner) {
      emit owner->stateChanged(MediaState::Failed);
    }
  });
}

// Adds a track this side sends: a new transceiver and the source that feeds it.
bool MediaSession::Impl::addSendTrack(const QString &mid)
{
  const std::uint32_t ssrc = QRandomGenerator::system()->generate();
  GstCaps *caps = makeCaps(mid, ssrc);
  GstElement *source = gst_element_factory_make("appsrc", nullptr);
  if (source == nullptr) {
    gst_caps_unref(caps);
    return false;
  }
  g_object_set(source, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", TRUE,
               "max-bytes", kMaxQueuedBytes, "leaky-type", 2 /* drop the oldest */, nullptr);
  const bool voiceTrack = mid == kVoice;
  auto *track =
      new SendFeed{owner, voiceTrack, voiceTrack ? rings.voiceOut : rings.referenceOut,
                   flow,  ssrc,       static_cast<std::uint16_t>(QRandomGenerator::system()->generate()),
                   0};
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = [](GstAppSrc *appSrc, guint, gpointer data) {
    feed(appSrc, *static_cast<SendFeed *>(data));
  };
  gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, track,
                            [](gpointer data) { delete static_cast<SendFeed *>(data); });
  gst_bin_add(GST_BIN(pipeline), source);

  GstPad *sink =
      gst_element_request_pad(webrtc, gst_element_get_pad_template(webrtc, "sink_%u"), nullptr, caps);
  GstWebRTCRTPTransceiver *padTransceiver = nullptr;
  if (sink != nullptr) {
    g_object_get(sink, "transceiver", &padTransceiver, nullptr);
  }
  if (padTransceiver != nullptr) {
    g_object_set(padTransceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
                 "codec-preferences", caps, nullptr);
    gst_object_unref(padTransceiver);
  }
  gst_caps_unref(caps);
  GstPad *src = gst_element_get_static_pad(source, "src");
  const bool linked = padTransceiver != nullptr && gst_pad_link(src, sink) == GST_PAD_LINK_OK;
  gst_object_unref(src);
  if (sink != nullptr) {
    gst_object_unref(sink);
  }
  if (!linked) {
    gst_bin_remove(GST_BIN(pipeline), source);
    return false;
  }
  gst_element_sync_state_with_parent(source);

  const std::lock_guard lock(trackMutex);
  (voiceTrack ? voiceSource : referenceSource) = source;
  return true;
}

void MediaSession::Impl::enqueue(std::function<bool()> step)
{
  steps.push_back(std::move(step));
  runSteps();
}

void MediaSession::Impl::runSteps()
{
  while (!stepWaiting && !closed && !steps.empty()) {
    const std::function<bool()> step = std::move(steps.front());
    steps.pop_front();
    stepWaiting = step();
  }
}

void MediaSession::Impl::stepDone()
{
  stepWaiting = false;
  runSteps();
}

// Emits the element's action ("create-offer" or "create-answer" without a description,
// "set-local-description" or "set-remote-description" with one) and returns at once; then runs
// on the main thread with the reply.
void MediaSession::Impl::request(const char *action, GstWebRTCSessionDescription *description, Reply then)
{
  onReply = std::move(then);
  GstPromise *promise =
      gst_promise_new_with_change_func(replied, new CallbackRef(weak_from_this()), CallbackRef::free);
  g_signal_emit_by_name(webrtc, action, description, promise);
  gst_promise_unref(promise);
}

// Any thread, once the element has answered a request (or let it go unanswered): whether it
// succeeded and the text of the description it made, posted to the main thread.
void MediaSession::Impl::replied(GstPromise *promise, gpointer data)
{
  const std::shared_ptr<Impl> self = static_cast<CallbackRef *>(data)->lock();
  if (!self) {
    return;
  }
  bool ok = false;
  QString made;
  // The promise is no longer pending: this does not wait.
  if (gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED) {
    const GstStructure *reply = gst_promise_get_reply(promise);
    ok = reply == nullptr || !gst_structure_has_field(reply, "error");
    for (const char *field : {"offer", "answer"}) {
      GstWebRTCSessionDescription *description = nullptr;
      if (ok && reply != nullptr &&
          gst_structure_has_field_typed(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION)) {
        gst_structure_get(reply, field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
      }
      if (description != nullptr) {
        made = sdpText(description);
        gst_webrtc_session_description_free(description);
      }
    }
  }
  postToMain([owner = self->owner, ok, made] {
    if (!owner) {
      return;
    }
    const std::shared_ptr<Impl> impl = owner->m_impl;
    if (!impl->closed && impl->onReply) {
      std::exchange(impl->onReply, {})(ok, made);
    }
  });
}

// A step: makes the local description of that type, writes the certificate's real fingerprint into
// it (an answer also turns down the media sections it does not take up), sets it and posts it,
// then the candidates gathered so far.
bool MediaSession::Impl::makeLocal(GstWebRTCSDPType type)
{
  const bool offer = type == GST_WEBRTC_SDP_TYPE_OFFER;
  request(offer ? "create-offer" : "create-answer", nullptr,
          [this, type, offer](bool ok, const QString &made) {
            if (!ok || made.isEmpty()) {
              fail();
              return;
            }
            QString text = sdp::withFingerprint(made, localDigest);
            if (!offer) {
              text = sdp::withInactiveSections(text, answeredMids);
            }
            const bool applied =
                apply("set-local-description", type, text, [this, offer, text](bool set, const QString &) {
                  if (!set) {
                    fail();
                    return;
                  }
                  postLocal(offer, text);
                  stepDone();
                });
            if (!applied) {
              fail();
            }
          });
  return true;
}

void MediaSession::Impl::postLocal(bool offer, const QString &text)
{
  const QJsonObject sdpMessage{
      {QStringLiteral("type"), QStringLiteral("sdp")},
      {QStringLiteral("sessionId"), sessionId},
      {QStringLiteral("sdpType"), offer ? QStringLiteral("offer") : QStringLiteral("answer")},
      {QStringLiteral("sdp"), text}};
  const std::lock_guard lock(localMutex);
  postToMain([owner = owner, sdpMessage] {
    if (owner) {
      emit owner->signaling(sdpMessage);
    }
  });
  localMids = sdp::mids(text);
  descriptionPosted = true;
  for (const auto &[mline, candidate] : std::exchange(waitingCandidates, {})) {
    postCandidateLocked(mline, candidate);
  }
}

// Starts setting the description text as the local or remote description (action is the
// element's "set-local-description" or "set-remote-description"); false when the text does not
// parse. The element takes a copy of the description.
bool MediaSession::Impl::apply(const char *action, GstWebRTCSDPType type, const QString &text, Reply then)
{
  GstWebRTCSessionDescription *description = parsedDescription(type, text);
  if (description == nullptr) {
    return false;
  }
  request(action, description, std::move(then));
  gst_webrtc_session_description_free(description);
  return true;
}

// A step of the answering side, once the offer is set: a transceiver that receives the offered
// voice and one that sends the asked-for reference, then the answer, which turns every other media
// section down.
bool MediaSession::Impl::answer(const QString &offer)
{
  answeredMids.clear();
  if (sdp::direction(offer, kVoice) == QLatin1String("sendonly")) {
    GstCaps *caps = makeCaps(kVoice, 0);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    gst_caps_unref(caps);
    if (transceiver != nullptr) {
      gst_object_unref(transceiver);
      answeredMids.append(kVoice);
    }
  }
  if (sdp::direction(offer, kReference) == QLatin1String("recvonly") && addSendTrack(kReference)) {
    answeredMids.append(kReference);
  }
  return makeLocal(GST_WEBRTC_SDP_TYPE_ANSWER);
}

void MediaSession::Impl::postCandidate(guint mline, const QString &candidate)
{
  if (candidate.isEmpty()) {
    return; // the end of gathering
  }
  const std::lock_guard lock(localMutex);
  if (!descriptionPosted) {
    waitingCandidates.emplace_back(mline, candidate);
    return;
  }
  postCandidateLocked(mline, candidate);
}

// Under the local mutex, so that candidates keep their order.
void MediaSession::Impl::postCandidateLocked(guint mline, const QString &candidate)
{
  const QJsonObject message{
      {QStringLiteral("type"), QStringLiteral("candidate")},
      {QStringLiteral("sessionId"), sessionId},
      {QStringLiteral("candidate"), candidate.startsWith(QLatin1String("a=")) ? candidate : "a=" + candidate},
      {QStringLiteral("mid"), mline < static_cast<guint>(localMids.size()) ? localMids[mline] : QString()}};
  postToMain([owner = owner, message] {
    if (owner) {
      emit owner->signaling(message);
    }
  });
}

// Media thread. "connected" is reported only after the peer's certificate has been checked on
// the main thread; every other state stops sending at once.
void MediaSession::Impl::onState(GstWebRTCPeerConnectionState state)
{
  if (state != GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED) {
    flow->connected.store(false);
  }
  const MediaState reported = mediaState(state);
  postToMain([owner = owner, reported] {
    if (!owner) {
      return;
    }
    const std::shared_ptr<Impl> self = owner->m_impl;
    if (self->rejected.load() || self->closed) {
      return;
    }
    if (reported == MediaState::Connected) {
      if (!self->peerCertificateMatches()) {
        // Another certificate than the control channel's: this is not the paired peer.
        self->rejected.store(true);
        self->stop();
        emit owner->stateChanged(MediaState::Failed);
        return;
      }
      self->flow->connected.store(true);
    } else {
      self->flow->connected.store(false);
    }
    emit owner->stateChanged(reported);
  });
}

// Main thread: the certificate every DTLS transport's peer presented has the expected digest.
bool MediaSession::Impl::peerCertificateMatches()
{
  GArray *transceivers = nullptr;
  g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
  if (transceivers == nullptr) {
    return false;
  }
  bool checked = false;
  bool matches = true;
  for (guint i = 0; i < transceivers->len && matches; ++i) {
    GstWebRTCRTPTransceiver *transceiver = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
    for (const char *side : {"sender", "receiver"}) {
      GObject *endpoint = nullptr;
      g_object_get(transceiver, side, &endpoint, nullptr);
      GstWebRTCDTLSTransport *transport = nullptr;
      if (endpoint != nullptr) {
        g_object_get(endpoint, "transport", &transport, nullptr);
        g_object_unref(endpoint);
      }
      if (transport == nullptr) {
        continue;
      }
      gchar *pem = nullptr;
      g_object_get(transport, "remote-certificate", &pem, nullptr);
      gst_object_unref(transport);
      if (pem == nullptr) {
        continue; // a transport this session does not use
      }
      try {
        const Fingerprint fingerprint = pemTextFingerprint(QByteArray(pem), QCryptographicHash::Sha256);
        matches = matches && QString::fromLatin1(fingerprint.digest.toHex()) == peerFingerprint;
      } catch (const std::exception &) {
        matches = false;
      }
      checked = true;
      g_free(pem);
    }
  }
  g_array_unref(transceivers);
  return checked && matches;
}

// Media thread: a received stream of one track gets its sink.
void MediaSession::Impl::onPad(GstPad *pad)
{
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) {
    return;
  }
  GstWebRTCRTPTransceiver *transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  QString mid;
  if (transceiver != nullptr) {
    gchar *midText = nullptr;
    g_object_get(transceiver, "mid", &midText, nullptr);
    mid = QString::fromUtf8(midText);
    g_free(midText);
    gst_object_unref(transceiver);
  }
  bool sending = false;
  {
    const std::lock_guard lock(trackMutex);
    sending = (mid == kVoice && voiceSource != nullptr) || (mid == kReference && referenceSource != nullptr);
  }
  // A second stream of a track would be a second writer of its ring: it is dropped.
  const bool reference = mid == kReference;
  const bool taken = !sending && (mid == kVoice || reference) &&
                     !(reference ? referenceInTaken : voiceInTaken).exchange(true);

  GstElement *sink = nullptr;
  if (taken) {
    sink = gst_element_factory_make("appsink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, "enable-last-sample", FALSE, "max-buffers", 64u, "drop",
                 TRUE, nullptr);
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *appSink, gpointer data) {
      GstSample *sample = gst_app_sink_pull_sample(appSink);
      if (sample != nullptr) {
        frameArrived(*static_cast<ReceiveTrack *>(data), sample);
        gst_sample_unref(sample);
      }
      return GST_FLOW_OK;
    };
    auto *track = new ReceiveTrack{reference, reference ? rings.referenceIn : rings.voiceIn, flow};
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, track,
                               [](gpointer data) { delete static_cast<ReceiveTrack *>(data); });
  } else {
    // A stream of no track of this session: taken and dropped.
    sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  }
  // The pipeline is let go of on the main thread (stop), maybe while a stream arrives: it is read
  // under the track lock, and the sink is held until it is linked.
  gst_object_ref_sink(sink);
  bool added = false;
  {
    const std::lock_guard lock(trackMutex);
    added = pipeline != nullptr && gst_bin_add(GST_BIN(pipeline), sink);
  }
  if (added) {
    gst_element_sync_state_with_parent(sink);
    GstPad *input = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
  }
  gst_object_unref(sink);
}

// Media thread: one received RTP packet of a track, into the ring the worker reads; dropped while
// the worker has 32 of the track's packets to take.
void MediaSession::Impl::frameArrived(const ReceiveTrack &track, GstSample *sample)
{
  GstBuffer *buffer = gst_sample_get_buffer(sample);
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (buffer == nullptr || !track.flow->connected.load() || !gst_rtp_buffer_map(buffer, GST_MAP_READ, &rtp)) {
    return;
  }
  const guint size = gst_rtp_buffer_get_payload_len(&rtp);
  const guint limit = track.reference ? kReferenceBytes : kMaxVoiceBytes;
  MediaPacket *slot = size == 0 || size > limit ? nullptr : track.ring->freeSlot();
  if (slot == nullptr) {
    gst_rtp_buffer_unmap(&rtp);
    return;
  }
  slot->size = size;
  slot->timestamp = gst_rtp_buffer_get_timestamp(&rtp);
  slot->timeNs = audioNowNs();
  std::memcpy(slot->bytes.data(), gst_rtp_buffer_get_payload(&rtp), size);
  gst_rtp_buffer_unmap(&rtp);
  track.ring->publish();
  if (!track.reference) {
    // This thread alone writes the newest timestamp; late or repeated packets leave it.
    const std::uint64_t newest = track.flow->newestVoice.load();
    const auto previous = static_cast<std::uint32_t>(newest);
    if ((newest >> 32) == 0 || static_cast<std::int32_t>(slot->timestamp - previous) > 0) {
      track.flow->newestVoice.store((std::uint64_t{1} << 32) | slot->timestamp);
    }
  }
}

// The send thread of a track, asked by its source for data: hands over the worker's packets as
// they come, sleeping while none waits, until the session ends.
void MediaSession::Impl::feed(GstAppSrc *source, SendFeed &track)
{
  while (!track.flow->ending.load()) {
    bool handed = false;
    track.ring->popEach(MediaPacketRing::kCapacity, [source, &track, &handed](const MediaPacket &packet) {
      handed = send(source, track, packet) || handed;
    });
    if (handed) {
      return;
    }
    track.ring->waitForPacket(track.flow->ending);
  }
}

// One packet of the worker's to the network, unless it is of no use any more: too old, of a voice
// generation that was muted or stopped since, or there is no connection. True when it went out.
bool MediaSession::Impl::send(GstAppSrc *source, SendFeed &track, const MediaPacket &packet)
{
  MediaFlow &flow = *track.flow;
  const std::uint64_t now = audioNowNs();
  const bool usable = track.voice
                          ? packet.size >= 1 && packet.size <= kMaxVoiceBytes &&
                                packet.generation == flow.voiceGeneration.load() &&
                                packet.timeNs + kMaxVoiceAgeNs >= now
                          : packet.size == kReferenceBytes && packet.timeNs + kMaxReferenceAgeNs >= now;
  if (!usable || !flow.connected.load()) {
    return false;
  }
  if (!track.voice && track.lastClockNs + kReferenceClockSpacingNs < packet.timeNs) {
    track.lastClockNs = packet.timeNs;
    postToMain([owner = track.owner, timestamp = packet.timestamp, capturedAt = packet.timeNs] {
      if (owner) {
        emit owner->referenceCaptured(timestamp, capturedAt);
      }
    });
  }
  GstBuffer *buffer = gst_rtp_buffer_new_allocate(packet.size, 0, 0);
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (buffer == nullptr || !gst_rtp_buffer_map(buffer, GST_MAP_WRITE, &rtp)) {
    if (buffer != nullptr) {
      gst_buffer_unref(buffer);
    }
    return false;
  }
  gst_rtp_buffer_set_ssrc(&rtp, track.ssrc);
  gst_rtp_buffer_set_payload_type(&rtp, track.voice ? kVoicePayloadType : kReferencePayloadType);
  gst_rtp_buffer_set_seq(&rtp, track.sequence++);
  gst_rtp_buffer_set_timestamp(&rtp, packet.timestamp);
  std::memcpy(gst_rtp_buffer_get_payload(&rtp), packet.bytes.data(), packet.size);
  gst_rtp_buffer_unmap(&rtp);
  if (gst_app_src_push_buffer(source, buffer) != GST_FLOW_OK) {
    return false;
  }
  if (track.voice && flow.reportVoice.exchange(false)) {
    postToMain([owner = track.owner] {
      if (owner) {
        emit owner->voiceSent();
      }
    });
  }
  return true;
}

MediaSession::MediaSession(const QString &sessionId, const QString &bindAddress, const QString &peerAddress,
                           const QString &peerFingerprint, const QString &certificatePath, QObject *parent)
    : QObject(parent), m_impl(std::make_shared<Impl>())
{
  m_impl->owner = this;
  m_impl->sessionId = sessionId;
  m_impl->peerAddress = peerAddress;
  m_impl->peerFingerprint = peerFingerprint.toLower();

  QFile file(certificatePath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("cannot read the certificate file " + certificatePath.toStdString());
  }
  m_impl->localPem = file.readAll();
  m_impl->localDigest = pemTextFingerprint(m_impl->localPem, QCryptographicHash::Sha256).digest;
  if (pemFileRsaKeyBits(certificatePath) <= 0) {
    throw std::runtime_error("no RSA private key in " + certificatePath.toStdString());
  }
  try {
    m_impl->build(bindAddress);
  } catch (...) {
    m_impl->stop();
    throw;
  }
}

MediaSession::~MediaSession()
{
  m_impl->stop();
}

bool MediaSession::offer(bool voice, bool reference)
{
  Impl &impl = *m_impl;
  if (impl.closed || impl.offered || impl.remoteTaken) {
    return false;
  }
  impl.offered = true;
  if (voice && !impl.addSendTrack(kVoice)) {
    return false;
  }
  if (reference) {
    GstCaps *caps = makeCaps(kReference, 0);
    GstWebRTCRTPTransceiver *transceiver = nullptr;
    g_signal_emit_by_name(impl.webrtc, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    gst_caps_unref(caps);
    if (transceiver == nullptr) {
      return false;
    }
    gst_object_unref(transceiver);
  }
  impl.enqueue([&impl] { return impl.makeLocal(GST_WEBRTC_SDP_TYPE_OFFER); });
  return true;
}

bool MediaSession::signal(const QJsonObject &message)
{
  Impl &impl = *m_impl;
  if (impl.closed) {
    return false;
  }
  const sdp::Signal incoming =
      sdp::readSignal(message, impl.sessionId, impl.peerAddress, impl.peerFingerprint);
  switch (incoming.kind) {
  case sdp::Signal::Kind::Refused:
    return false;
  case sdp::Signal::Kind::Ignored:
    return true;
  case sdp::Signal::Kind::Candidate:
    impl.enqueue([&impl, mid = incoming.mid, text = incoming.text.toUtf8()] {
      const qsizetype at = impl.remoteMids.indexOf(mid);
      g_signal_emit_by_name(impl.webrtc, "add-ice-candidate", static_cast<guint>(at < 0 ? 0 : at),
                            text.constData());
      return false;
    });
    return true;
  case sdp::Signal::Kind::Offer:
  case sdp::Signal::Kind::Answer:
    break;
  }
  // One offer, one answer: a description out of turn does not fit the negotiation.
  const bool offer = incoming.kind == sdp::Signal::Kind::Offer;
  if (impl.remoteTaken || impl.offered == offer) {
    return false;
  }
  const GstWebRTCSDPType type = offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
  GstWebRTCSessionDescription *parsed = parsedDescription(type, incoming.text);
  if (parsed == nullptr) {
    return false;
  }
  gst_webrtc_session_description_free(parsed);
  impl.remoteTaken = true;
  impl.enqueue([&impl, type, text = incoming.text] {
    const bool applied =
        impl.apply("set-remote-description", type, text, [&impl, text](bool ok, const QString &) {
          if (!ok) {
            impl.fail();
            return;
          }
          impl.remoteMids = sdp::mids(text);
          impl.stepDone();
        });
    if (!applied) {
      impl.fail();
    }
    return applied;
  });
  if (offer) {
    impl.enqueue([&impl, text = incoming.text] { return impl.answer(text); });
  }
  return true;
}

MediaRings MediaSession::rings() const
{
  return m_impl->rings;
}

void MediaSession::setVoiceGeneration(std::uint64_t generation)
{
  m_impl->flow->voiceGeneration.store(generation);
}

void MediaSession::reportNextVoiceSent()
{
  m_impl->flow->reportVoice.store(true);
}

std::uint32_t MediaSession::newestVoiceTimestamp() const
{
  return static_cast<std::uint32_t>(m_impl->flow->newestVoice.load());
}

bool MediaSession::connected() const
{
  return m_impl->flow->connected.load();
}

} // namespace brimlock::audio
