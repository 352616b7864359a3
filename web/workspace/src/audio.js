// The audio state's summary, what it offers for sharing, and the sentences of the audio
// controller's error codes.

// A list from the state, or none when the state holds something else there.
export const asList = (value) => (Array.isArray(value) ? value : []);

const sentences = [
  [['unavailable', 'unknownAudioCommand'], 'Audio sharing is unavailable in this build.'],
  [['referenceFormatUnsupported'], 'The speaker reference format is unsupported. Choose a different output device.'],
  [['outputFormatUnsupported'], 'The virtual microphone format is unsupported. Check the installed audio component.'],
  [['driverVersionMismatch'], 'The Tolvane audio component needs to be updated.'],
  [['inputFormatUnsupported'], 'The selected microphone format is unsupported. Choose another microphone.'],
  [['settingsReadOnly'], 'Settings are read-only.'],
  [['inputStartFailed'], 'Audio could not start. Check the device and permissions.'],
  [
    ['noRecipients', 'stopBeforeConfigure', 'invalidMode', 'tooManyRecipients', 'invalidRecipient', 'invalidDevice'],
    'Check the microphone, receiving computers and speaker reference.',
  ],
  [['referenceUnavailable', 'referenceCaptureFailed'], 'The speaker reference is unavailable. Hands-free sharing is paused.'],
  [['receiverBusy'], 'The receiving computer is already using another microphone.'],
  [['requestRejected'], 'The receiving computer did not accept the audio connection.'],
  [['inputFormatChanged'], 'The audio device format changed. Start sharing again.'],
  [['codecUnavailable'], 'Audio processing is not available in this build.'],
  [['outputStartFailed'], 'Audio output could not start. Check Tolvane Audio Bridge on the receiving computer.'],
  [['driverNotInstalled'], 'Install the Tolvane virtual microphone component on the receiving computer.'],
  [['microphonePermissionRequired'], 'Allow microphone access in System Settings.'],
  [['inputUnavailable'], 'No microphone input is available.'],
  [['invalidAddress'], 'Enter a valid local IP address.'],
  [['certificateUnavailable'], 'The device identity certificate is unavailable.'],
  [['listenFailed'], 'The audio connection listener could not start.'],
  [['peerLimit'], 'The audio peer limit has been reached.'],
  [['handshakeFailed'], 'The encrypted audio connection could not be verified.'],
  [['peerUnavailable'], 'The other audio computer is unavailable.'],
  [['notTakingRequests'], 'The other computer is not taking requests right now. Try again later.'],
  [['systemSleep'], 'Audio stopped when this computer went to sleep or woke up.'],
];
const byCode = new Map(sentences.flatMap(([codes, sentence]) => codes.map((code) => [code, sentence])));

export function audioErrorText(code) {
  if (!code) return '';
  return byCode.get(code) || 'Audio could not start. Check the device and permissions.';
}

// A level of 0 to 1 as the meter's per cent, clamped; anything but a finite number is 0.
export function meterPercent(level) {
  const percent = typeof level === 'number' && Number.isFinite(level) ? level * 100 : 0;
  return Math.min(100, Math.max(0, percent));
}

export function audioSummary(audio) {
  const a = audio || {};
  const words = [a.status, a.sourceStatus, a.receiverStatus, a.referenceStatus];
  const sharing = words.some((w) => w === 'receiving' || w === 'sharing');
  const preparing = words.some((w) => w === 'starting');
  const active = sharing || preparing;
  const testing = a.status === 'monitoring';
  const awaiting = a.awaitingPermission === true && !active && !testing;
  const busy = (w, ...set) => set.includes(w);
  const referenceOnly =
    busy(a.referenceStatus, 'sharing', 'starting') &&
    !busy(a.sourceStatus, 'sharing', 'starting') &&
    !busy(a.receiverStatus, 'receiving', 'starting');
  return {
    sharing,
    preparing,
    active,
    testing,
    muteOffered: active && !referenceOnly,
    text: sharing
      ? 'Audio sharing is active'
      : preparing
        ? 'Preparing audio…'
        : testing
          ? 'Microphone test is active'
          : awaiting
            ? 'Waiting for your answer to the microphone access request.'
            : 'Audio sharing is off',
    level: meterPercent(a.inputLevel),
  };
}

// What the audio state offers for sharing this computer's microphone: the devices a person may
// choose (never the virtual microphone component's own), whether sharing may be started, and the
// sentence that says what keeps it from working, empty when nothing does. A permission never
// asked for is asked for when the microphone is first used, so the start stays offered for it.
export function audioReadiness(audio) {
  const a = audio || {};
  const inputs = asList(a.inputs).filter((d) => !d.virtual);
  const outputs = asList(a.outputs).filter((d) => !d.virtual);
  const transportReady = (a.capabilities || {}).transportReady !== false;
  const permission = (a.permissions || {}).microphone;
  const askable = inputs.length > 0 && permission === 'notDetermined';
  let missing = '';
  if (!transportReady && !askable) {
    if (!inputs.length) missing = 'No microphone input is available.';
    else if (permission && permission !== 'granted') missing = 'Allow microphone access in System Settings.';
    else missing = 'Audio transfer is not available in this build. You can test the microphone locally.';
  }
  return { inputs, outputs, askable, canShare: transportReady || askable, missing };
}

// What became of each computer this computer's share asked: its name (the paired computer's, or
// the start of its id), the word for its state and, for one that refused or was lost, the sentence
// of the reason.
const recipientStates = {
  waiting: 'Waiting for an answer',
  listening: 'Listening',
  refused: 'Refused',
  lost: 'Not listening',
};

export function audioRecipients(audio) {
  const a = audio || {};
  const names = new Map(asList(a.peers).map((peer) => [peer.id, peer.name]));
  return asList(a.recipients)
    .filter((r) => r && typeof r.id === 'string')
    .map((r) => ({
      id: r.id,
      name: String(names.get(r.id) || r.id.slice(0, 12)),
      state: recipientStates[r.state] || recipientStates.waiting,
      reason: r.state === 'refused' || r.state === 'lost' ? audioErrorText(r.reason) : '',
    }));
}
