#pragma once

// The system's headers for the socket calls that platform/NameLookup.cpp
// makes alike on every system (inet_pton, getaddrinfo); the build puts this
// folder on that file's include path. ConnectTcp starts Winsock before it
// looks a name up.
#include <winsock2.h>

// After winsock2.h, which it needs.
#include <ws2tcpip.h>
