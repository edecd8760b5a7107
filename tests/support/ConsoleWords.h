#pragma once

// "ﾊﾟｹｯﾄ受信" ("packet received") and "ﾊﾟｹｯﾄ送信" ("packet sent") as the real
// server writes them on its console by default: converted from code page
// 932 into the locale's encoding, UTF-8 here (and under the C locale). With
// --console-encoding cp932 it writes GWA_PACKET_RECEIVED and
// GWA_PACKET_SENT of server/ConsoleText.h instead.
#define GWA_UTF8_PACKET_RECEIVED "\uFF8A\uFF9F\uFF79\uFF6F\uFF84\u53D7\u4FE1"
#define GWA_UTF8_PACKET_SENT "\uFF8A\uFF9F\uFF79\uFF6F\uFF84\u9001\u4FE1"
