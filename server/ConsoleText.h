#pragma once

// The fixed texts of the server's console: the format of every line the
// server prints on standard output, each written once, for every layer of
// the server. Operators and their scripts know these lines, so they stay
// byte for byte as they are, misspellings included. The tests build the
// lines they expect from the two code page 932 words below and text of
// their own, so a changed format shows.

// "ﾊﾟｹｯﾄ受信" ("packet received") and "ﾊﾟｹｯﾄ送信" ("packet sent") in code page
// 932 (Shift-JIS), as the operator's console shows them. Macros, so that
// they join the literals of the formats below.
#define GWA_PACKET_RECEIVED "\xCA\xDF\xB9\xAF\xC4\x8E\xF3\x90\x4D"
#define GWA_PACKET_SENT "\xCA\xDF\xB9\xAF\xC4\x91\x97\x90\x4D"

namespace console {

// The accept thread and the client registry.
inline constexpr char kAcceptThreadExit[] = "AcceptThread exit :this=%p\n";
inline constexpr char kAcceptFailed[] = "accept:INVALID_SOCKET\n";
inline constexpr char kRefusedFull[] =
    "NewClient is Refused: the server is full (%d players, --max-players %d). Refused so far: "
    "%u\n";
inline constexpr char kRefusedNoIdentifier[] =
    "NewClient is Refused: every CharacterID is in use\n";
inline constexpr char kRefusedNoDescriptor[] =
    "NewClient is Refused: no descriptor left for it. Pointer=%p\n";
inline constexpr char kRefusedNoThread[] =
    "NewClient is Refused: no thread could be started. Pointer=%p\n";
inline constexpr char kRefusedBanned[] =
    "NewClient is Refused: %s port %u is banned (%s). Refused so far: %u\n";
inline constexpr char kRefusedPerAddress[] =
    "NewClient is Refused: %s port %u: %d players from that address already (--max-per-address "
    "%d). Refused so far: %u\n";
// A connection that had sent nothing since it connected, closed to let a
// newcomer into a full world.
inline constexpr char kGaveWay[] =
    "CharacterID:%d silent for %u ms since it connected: closed to make room\n";
inline constexpr char kAccepted[] =
    "NewClient is Accepted Now!!! Pointer=%p ThreadHandle=%d ThreadID=%d\n";
inline constexpr char kDeleteClient[] = "DeleteClient Pointer=%p ThreadHandle=%d \n";
// Without a line end, as it always was.
inline constexpr char kTerminateThread[] = "TerminateThread ThreadID:%d";

// The operator's commands.
inline constexpr char kKicked[] = "CharacterID:%d kicked\n";

// The connection's framing.
inline constexpr char kMessageReceived[] = "GwaSocketInfo::Recv RemoteCNT:%d ReqLength=%d\n";
inline constexpr char kBufferCleared[] = "AllClearBuffer GwSi_ReadBuffer[GwSi_wStartPoint]:%d\n";

// The client thread: its end, and the requests it was sent. The first
// number of every "CharacterID:%d" line is the serving thread's player.
inline constexpr char kConnectionFailed[] = "Connection Failar! CharacterID:%d\n";
// Closed for sending far more requests than any player could.
inline constexpr char kFlooding[] = "CharacterID:%d flooding: connection closed\n";
// A step that could not be taken, answered with where the player stands.
inline constexpr char kPlaceCorrected[] = "CharacterID:%d step refused: position %d,%d sent\n";
inline constexpr char kClientThreadExit[] = "ClientThread exit :this=%p\n";
inline constexpr char kAttackOffReceived[] =
    "CharacterID:%d RC_CONFIG" GWA_PACKET_RECEIVED " ConfigComand=%d AttackTo:%d->0\n";
inline constexpr char kAttackToReceived[] =
    "CharacterID:%d RC_SEND_ATTACKTO" GWA_PACKET_RECEIVED " TargetCharaID:%d \n";
inline constexpr char kChatReceived[] = "CharacterID:%d RC_SEND_CHATDATA %s \n";
// A chat line with a control byte, dropped (the line itself is not printed).
inline constexpr char kChatRefused[] =
    "CharacterID:%d RC_SEND_CHATDATA refused: the line holds a control character\n";
// The name a player chose, taken, or refused with the reason (the name
// itself is not printed: it may hold control bytes).
inline constexpr char kMyNameReceived[] =
    "CharacterID:%d RC_SEND_MYNAME" GWA_PACKET_RECEIVED " Name:%s\n";
inline constexpr char kMyNameRefused[] = "CharacterID:%d RC_SEND_MYNAME refused: %s\n";

// The login before the character enters the world: the key a player proved
// (the name, and whether its character was found, made or is not kept),
// why a connection was turned away, and the refusals sent.
inline constexpr char kKeyProved[] = "CharacterID:%d key proved: %s (%s)\n";
inline constexpr char kTurnedAway[] = "CharacterID:%d turned away: %s\n";
inline constexpr char kLingering[] = "CharacterID:%d stands for %u s for its player to come back\n";
inline constexpr char kLingerOver[] = "CharacterID:%d was not taken over in time: it leaves\n";
inline constexpr char kTakenOver[] = "CharacterID:%d goes on with a new connection\n";
inline constexpr char kHandedOver[] = "CharacterID:%d hands its connection to %s in the world\n";
inline constexpr char kRefusalSent[] = "CharacterID:%d RC_REFUSAL" GWA_PACKET_SENT " code=%d %s\n";
// A connection that proved no key: the client did not answer the challenge
// in time (or sent a request instead), or said it plays as a guest.
inline constexpr char kPlaysAsGuest[] = "CharacterID:%d plays as a guest: %s\n";
// A keyed proof that came after the record: the player stays a guest.
inline constexpr char kLateKeyProof[] =
    "CharacterID:%d RC_SEND_KEYPROOF too late: the character plays as a guest\n";

// One line per message sent, printed by the function that sends it.
// kConfigSent names the rule that sent it: kRelayedConfig for a
// configuration change seen in the sight list, kCounterAttackConfig for the
// attack mode a counter-attack switches on.
inline constexpr char kConfigSent[] =
    "CharacterID:%d %s RC_CONFIG" GWA_PACKET_SENT " Chara:%d ConfigComand=%d\n";
inline constexpr char kRelayedConfig[] = "case1-8";
inline constexpr char kCounterAttackConfig[] = "case 9";
inline constexpr char kAttackToSent[] =
    "CharacterID:%d RC_ATTACKTO" GWA_PACKET_SENT " CharacterID=%d TargetCharaID=%d\n";
inline constexpr char kChatSent[] = "CharacterID:%d RC_CHATDATA" GWA_PACKET_SENT " \n";
inline constexpr char kStatusSent[] =
    "CharacterID:%d RC_SEND_STATUS" GWA_PACKET_SENT " Character:%d HPPer:%d MPPer:%d \n";
inline constexpr char kNameSent[] =
    "CharacterID:%d RC_SEND_CHARACTERNAME" GWA_PACKET_SENT " %s Length=%d\n";
inline constexpr char kMyStatusSent[] =
    "CharacterID:%d RC_RECV_MYSTATUS" GWA_PACKET_SENT "(self) Character:%d HP:%d MP:%d ST:%d \n";
inline constexpr char kMyStatusLevelSent[] = "CharacterID:%d RC_RECV_MYSTATUSLEVEL" GWA_PACKET_SENT
                                             "(self) Character:%d Str:%d Int:%d Dex:%d \n";
inline constexpr char kOwnEffectSent[] = "CharacterID:%d RC_EFFECT_COMMAND" GWA_PACKET_SENT
                                         "(self) Character:%d Target:%d EffectCommand:%d \n";
inline constexpr char kEffectSent[] = "CharacterID:%d RC_EFFECT_COMMAND" GWA_PACKET_SENT
                                      " Character:%d Target:%d EffectCommand:%d \n";

// The world: steps and combat.
inline constexpr char kPositionChanged[] = "ChatacterID:%d wWorldBlockX:%d wWorldBlockY:%d\n";
inline constexpr char kHit[] = "CharacterID:%d AttackTo:%d Dam=%d TargetHP:%d \n";
inline constexpr char kSeesAttack[] =
    "CharacterID:%d I see CharaID:%d is attacking TargetCharaID:%d !\n";
inline constexpr char kAlreadyAttackingIt[] =
    "CharacterID:%d I have been alrady attacking TargetCharaID:%d !\n";
inline constexpr char kAttackedWhileAttacking[] =
    "CharacterID:%d Character:%d is attacking me. but,I have been alrady attacking "
    "TargetCharaID:%d !\n";

}  // namespace console
