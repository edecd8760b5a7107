#pragma once

// The system's headers for the socket calls that platform/NameLookup.cpp
// makes alike on every system (inet_pton, getaddrinfo); the build puts this
// folder on that file's include path.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
