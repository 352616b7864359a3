#include "protocol/ProtocolTypes.h"

const char *const kMsgHello = "%7s%2i%2i";
const char *const kMsgHelloArgs = "%2i%2i";
const char *const kMsgHelloBack = "%7s%2i%2i%s";
const char *const kMsgHelloBackArgs = "%2i%2i%s";
const char *const kMsgCNoop = "CNOP";
const char *const kMsgCClose = "CBYE";
const char *const kMsgCEnter = "CINN%2i%2i%4i%2i";
const char *const kMsgCLeave = "COUT";
const char *const kMsgCClipboard = "CCLP%1i%4i";
const char *const kMsgCScreenSaver = "CSEC%1i";
const char *const kMsgCResetOptions = "CROP";
const char *const kMsgCInfoAck = "CIAK";
const char *const kMsgCKeepAlive = "CALV";
const char *const kMsgDKeyDown = "DKDL%2i%2i%2i%s";
const char *const kMsgDKeyDown1_1 = "DKDN%2i%2i%2i";
const char *const kMsgDKeyDown1_0 = "DKDN%2i%2i";
const char *const kMsgDKeyRepeat = "DKRP%2i%2i%2i%2i%s";
const char *const kMsgDKeyRepeat1_1 = "DKRP%2i%2i%2i%2i";
const char *const kMsgDKeyRepeat1_0 = "DKRP%2i%2i%2i";
const char *const kMsgDKeyUp = "DKUP%2i%2i%2i";
const char *const kMsgDKeyUp1_0 = "DKUP%2i%2i";
const char *const kMsgDMouseDown = "DMDN%1i";
const char *const kMsgDMouseUp = "DMUP%1i";
const char *const kMsgDMouseMove = "DMMV%2i%2i";
const char *const kMsgDMouseRelMove = "DMRM%2i%2i";
const char *const kMsgDMouseWheel = "DMWM%2i%2i";
const char *const kMsgDMouseWheel1_0 = "DMWM%2i";
const char *const kMsgDClipboard = "DCLP%1i%4i%1i%s";
const char *const kMsgDInfo = "DINF%2i%2i%2i%2i%2i%2i%2i";
const char *const kMsgDSetOptions = "DSOP%4I";
const char *const kMsgDFileTransfer = "DFTR%1i%s";
const char *const kMsgDDragInfo = "DDRG%2i%s";
const char *const kMsgDSecureInputNotification = "SECN%s";
const char *const kMsgDLanguageSynchronisation = "LSYN%s";
const char *const kMsgQInfo = "QINF";
const char *const kMsgEIncompatible = "EICV%2i%2i";
const char *const kMsgEBusy = "EBSY";
const char *const kMsgEUnknown = "EUNK";
const char *const kMsgEBad = "EBAD";

#define CATALOGUE_ENTRY(name, since)                                                                         \
  {                                                                                                          \
#name, name, since                                                                                       \
  }

const MessageFormat kMessageCatalogue[] = {
    CATALOGUE_ENTRY(kMsgHello, 0),
    CATALOGUE_ENTRY(kMsgHelloArgs, 0),
    CATALOGUE_ENTRY(kMsgHelloBack, 0),
    CATALOGUE_ENTRY(kMsgHelloBackArgs, 0),
    CATALOGUE_ENTRY(kMsgCNoop, 0),
    CATALOGUE_ENTRY(kMsgCClose, 0),
    CATALOGUE_ENTRY(kMsgCEnter, 0),
    CATALOGUE_ENTRY(kMsgCLeave, 0),
    CATALOGUE_ENTRY(kMsgCClipboard, 0),
    CATALOGUE_ENTRY(kMsgCScreenSaver, 0),
    CATALOGUE_ENTRY(kMsgCResetOptions, 0),
    CATALOGUE_ENTRY(kMsgCInfoAck, 0),
    CATALOGUE_ENTRY(kMsgCKeepAlive, kMinorKeepAlive),
    CATALOGUE_ENTRY(kMsgDKeyDown, kMinorLanguages),
    CATALOGUE_ENTRY(kMsgDKeyDown1_1, kMinorPhysicalKeys),
    CATALOGUE_ENTRY(kMsgDKeyDown1_0, 0),
    CATALOGUE_ENTRY(kMsgDKeyRepeat, kMinorLanguages),
    CATALOGUE_ENTRY(kMsgDKeyRepeat1_1, kMinorPhysicalKeys),
    CATALOGUE_ENTRY(kMsgDKeyRepeat1_0, 0),
    CATALOGUE_ENTRY(kMsgDKeyUp, kMinorPhysicalKeys),
    CATALOGUE_ENTRY(kMsgDKeyUp1_0, 0),
    CATALOGUE_ENTRY(kMsgDMouseDown, 0),
    CATALOGUE_ENTRY(kMsgDMouseUp, 0),
    CATALOGUE_ENTRY(kMsgDMouseMove, 0),
    CATALOGUE_ENTRY(kMsgDMouseRelMove, kMinorRelativeMoves),
    CATALOGUE_ENTRY(kMsgDMouseWheel, kMinorTwoAxisWheel),
    CATALOGUE_ENTRY(kMsgDMouseWheel1_0, 0),
    CATALOGUE_ENTRY(kMsgDClipboard, kMinorClipboardChunks),
    CATALOGUE_ENTRY(kMsgDInfo, 0),
    CATALOGUE_ENTRY(kMsgDSetOptions, 0),
    CATALOGUE_ENTRY(kMsgDFileTransfer, kMinorFileTransfer),
    CATALOGUE_ENTRY(kMsgDDragInfo, kMinorFileTransfer),
    CATALOGUE_ENTRY(kMsgDSecureInputNotification, kMinorSecureInput),
    CATALOGUE_ENTRY(kMsgDLanguageSynchronisation, kMinorLanguages),
    CATALOGUE_ENTRY(kMsgQInfo, 0),
    CATALOGUE_ENTRY(kMsgEIncompatible, 0),
    CATALOGUE_ENTRY(kMsgEBusy, 0),
    CATALOGUE_ENTRY(kMsgEUnknown, 0),
    CATALOGUE_ENTRY(kMsgEBad, 0),
};

const std::uint32_t kMessageCatalogueSize = sizeof(kMessageCatalogue) / sizeof(kMessageCatalogue[0]);
