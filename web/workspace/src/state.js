// The shape of the state map that the program publishes to the page: one object, replaced whole
// whenever the program publishes a changed one. The page reads it and never writes it; everything
// it asks of the program goes through a command.

/**
 * The workspace state map: exactly these keys once the program has published. Every object in it
 * is typed here to its last key: the program's tests check what it publishes against these types.
 * @typedef {Object} WorkspaceState
 * @property {Device[]} devices the computers drawn in the workspace's layout grid
 * @property {AudioState} audio the audio controller's state; an empty object without the audio feature
 * @property {string} route the view shown: "workspace", "audio", "server", "client", "settings",
 *   "help", "about", "fingerprint", "export" or "logs"
 * @property {Configuration} configuration what the configuration editor may edit
 * @property {string} theme "light" or "dark"
 * @property {string} language the chosen interface language, such as "zh_TW"; empty for the system's
 * @property {string} systemLocale the system locale, such as "zh_CN"
 * @property {string} fingerprint this computer's certificate digest as colon-separated hex pairs; empty without one
 * @property {string} exportPath the suggested path of an exported server configuration
 * @property {string} name this computer's name
 * @property {string} host the server address of client mode
 * @property {string} ip the local address shown as this computer's; empty without one
 * @property {boolean} ipAvailable whether "ip" is among the usable local addresses
 * @property {string[]} recentHosts the server addresses used before
 * @property {'server'|'client'|'none'} mode the sharing mode
 * @property {'Starting'|'Started'|'Stopping'|'Stopped'|'RetryPending'} process the core program's state
 * @property {'Disconnected'|'Connecting'|'Connected'|'Listening'} connection the core's connection state
 * @property {CoreExit} coreExit why the core program last ended by itself; an empty object when it did not
 * @property {''|'HostNotFound'|'Refused'|'Unreachable'|'TimedOut'|'Untrusted'|'SecureFailed'|'ClosedBeforeHandshake'|'NameRefused'|'AlreadyConnected'|'IncompatibleVersion'|'ProtocolError'|'Other'} connectionFailure
 *   why the client's latest connection attempt failed; empty before the first failure, while connected and in server mode
 * @property {string} updateVersion the version a found update announces; empty without one
 * @property {boolean} canStart whether the mode and its settings allow a start
 * @property {boolean} permission whether the system lets the program control keyboard and mouse
 * @property {boolean} tlsEnabled whether connections are encrypted
 * @property {boolean} secure whether the current connection was verified as encrypted
 * @property {string[]} clients the names of the connected computers
 * @property {string[]} logs the latest log lines, oldest first, at most 200
 * @property {number} gridWidth the columns of the layout grid
 * @property {boolean} externalConfig whether the server uses an external configuration file
 * @property {string} version the program's version text
 */

/**
 * A computer in the workspace's grid: its name, whether it is this computer, and its cell, counted
 * row by row from 0. Entries taken from the configuration (a server whose layout names no computer
 * yet shows this one) also carry the other keys of a {@link Computer}.
 * @typedef {Partial<Computer> & {name: string, local: boolean, index: number}} Device
 */

/**
 * @typedef {Object} CoreExit
 * @property {'error'|'crash'|'crashLimit'} [kind] an exit with an error code, a crash that is
 *   followed by a new start, or one crash too many for that
 * @property {number} [code] the exit code, or the signal of a crash
 * @property {string[]} [lines] the error lines the core program logged, the latest last
 */

/**
 * The configuration model: the server layout, its hotkeys and the settings fields.
 * @typedef {Object} Configuration
 * @property {number} columns
 * @property {number} rows
 * @property {Computer[]} computers
 * @property {Hotkey[]} hotkeys
 * @property {Field[]} fields
 * @property {boolean} writable whether the settings can be saved
 * @property {boolean} needsInitialization whether the layout is empty and is saved as it is shown
 * @property {string} suggestedClient the unknown client the user agreed to add; empty for none
 * @property {Label[]} modifierChoices what a modifier key can be mapped to
 * @property {Label[]} actionTypes the kinds of hotkey action, by their type number
 */

/**
 * A computer of the layout, as the program publishes it and as the page sends it back.
 * @typedef {Object} Computer
 * @property {string} name
 * @property {boolean} local whether it is this computer
 * @property {number} index its cell, row by row from 0
 * @property {string[]} aliases other names that identify it
 * @property {number[]} modifiers for Shift, Ctrl, Alt, Meta, Super and AltGr, the modifier each is
 *   mapped to (the same order; 6 for none)
 * @property {boolean[]} corners switching prevented at the top left, top right, bottom left and
 *   bottom right corner
 * @property {number} cornerSize the protected corners' size in pixels
 * @property {boolean[]} fixes the Caps Lock, Num Lock, Scroll Lock and XTest compatibility fixes
 * @property {boolean} [weakX11Focus] whether a less strict focus check is used on X11 desktops;
 *   a computer added on the page leaves it out
 */

/**
 * A key sequence: key codes with modifier bits (Shift 0x02000000, Ctrl 0x04000000, Alt
 * 0x08000000, Meta 0x10000000), or mouse buttons (1, 2, 4, 8, 16) when "mouse" is set.
 * @typedef {Object} KeySequence
 * @property {number[]} keys
 * @property {number} modifiers
 * @property {boolean} mouse
 */

/**
 * @typedef {KeySequence & {actions: Action[]}} Hotkey
 */

/**
 * One action of a hotkey; "type" is one of the configuration's action types (0 to 10).
 * @typedef {KeySequence & {
 *   type: number,
 *   computers: string[],
 *   target: string,
 *   direction: number,
 *   lock: number,
 *   onRelease: boolean,
 *   hasComputers: boolean,
 *   restartServer: boolean,
 * }} Action
 */

/**
 * A setting the editor shows, in the section and for the scope it belongs to.
 * @typedef {Object} Field
 * @property {string} key the settings key, such as "core/port"
 * @property {string} label
 * @property {string} description
 * @property {string} section
 * @property {'server'|'client'|'settings'} scope
 * @property {'toggle'|'number'|'text'|'choice'} kind
 * @property {*} value the stored value; null when there is none
 * @property {*} default null when there is none
 * @property {number} min for a number
 * @property {number} max for a number
 * @property {Label[]} choices for a choice
 */

/**
 * @typedef {Object} Label
 * @property {*} value
 * @property {string} label
 */

/**
 * The audio controller's state. Status words: "idle", "monitoring", "starting", "sharing",
 * "receiving"; a role's status is empty while the role is not in use.
 * @typedef {Object} AudioState
 * @property {string} status the controller's own status ("monitoring" during a microphone test)
 * @property {string} [sourceStatus] this computer sharing its microphone
 * @property {string} [receiverStatus] this computer receiving a microphone
 * @property {string} [referenceStatus] this computer sending its speaker reference
 * @property {number} inputLevel the microphone level, 0 to 1
 * @property {AudioDevice[]} inputs
 * @property {AudioDevice[]} outputs
 * @property {string} sourceId the chosen microphone
 * @property {'speakerphone'|'headphones'} mode
 * @property {string} referencePeerId the computer whose speakers give the echo reference; empty for this one
 * @property {string} referenceDeviceId this computer's output that gives the echo reference
 * @property {AudioPeer[]} peers the verified audio computers
 * @property {string[]} recipientIds the chosen receiving computers
 * @property {number} maxRecipients
 * @property {boolean} listening whether this computer accepts audio connections
 * @property {DiscoveryHint[]} discoveryHints computers found on the network, unverified
 * @property {ConsentRequest[]} pendingConsents requests waiting for the user
 * @property {number} turnedAwayRequests pairing requests turned away because too many already waited,
 *   since this computer last stopped accepting audio connections
 * @property {{installed: boolean, inputId: string, outputId: string, version: number}} driver
 *   the virtual microphone component
 * @property {{microphone: string, systemAudio: string}} permissions "granted", "denied" or
 *   "notDetermined" (not asked yet)
 * @property {AudioCapabilities} capabilities
 * @property {boolean} muted
 * @property {string} error the last error code; empty for none
 * @property {string} endReason the error code of the last audio activity that ended without the
 *   person stopping it (a refusal, a lost peer, the system's sleep); empty once they start, stop
 *   or accept again
 * @property {boolean} awaitingPermission whether a microphone test or a share waits for the person
 *   to answer the system's question about the microphone; it goes on once access is granted
 * @property {AudioRecipient[]} recipients what became of each computer this computer's share asked
 */

/**
 * @typedef {Object} AudioDevice
 * @property {string} id
 * @property {string} name
 * @property {number} nativeId the system's number for the device
 * @property {boolean} virtual whether it is the virtual microphone component's own device
 */

/**
 * A computer this computer's share asked to listen.
 * @typedef {Object} AudioRecipient
 * @property {string} id the peer's id
 * @property {'waiting'|'listening'|'refused'|'lost'} state waiting for its answer, listening, or
 *   no longer listening because it refused or was lost
 * @property {string} reason for a refusal or a loss, the error code that says why; empty otherwise
 */

/**
 * @typedef {Object} AudioPeer
 * @property {string} id
 * @property {string} name
 * @property {string} host
 * @property {string} localAddress
 * @property {string} fingerprint
 * @property {string} status
 */

/**
 * @typedef {Object} DiscoveryHint
 * @property {string} name
 * @property {string} host
 * @property {number} port
 * @property {boolean} untrusted
 */

/**
 * A pairing request ("pair") or a session waiting for consent. A session's id is chosen by the
 * peer and may equal a pairing request's: the kind tells the two apart.
 * @typedef {Object} ConsentRequest
 * @property {string} id
 * @property {'pair'|'microphone'|'reference'|'microphoneAndReference'} kind
 * @property {string} [peerId]
 * @property {string} [name]
 * @property {string} host
 * @property {string} fingerprint
 * @property {string} [outputId]
 */

/**
 * @typedef {Object} AudioCapabilities
 * @property {boolean} transportReady whether audio can be sent
 * @property {boolean} monitoring whether a microphone test is possible
 * @property {boolean} receiverReady whether shared audio can be received
 * @property {boolean} echoCancellationReady
 * @property {boolean} discoveryReady
 * @property {number} protocolVersion
 */

/**
 * What the page holds before the first state arrives.
 * @type {Partial<WorkspaceState>}
 */
export const EMPTY_STATE = Object.freeze({ devices: [], logs: [], clients: [] });
