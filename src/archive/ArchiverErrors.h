#pragma once
// Exceptions of the archive component. Each carries its ready user-facing message.

#include <string>

#include "platform/Error.h"

namespace vertek::archive {

class EArchiver : public Error {
public:
    using Error::Error;
};

class EArchiverCompress : public EArchiver {  // a block failed to compress
public:
    using EArchiver::EArchiver;
};

class EArchiverUncompress : public EArchiver {  // zlib could not decompress a block
public:
    using EArchiver::EArchiver;
};

class EArchiverBadCRC : public EArchiver {  // stored data is damaged
public:
    using EArchiver::EArchiver;
};

class EArchiverBadKey : public EArchiver {  // an enciphered block did not decipher
public:
    using EArchiver::EArchiver;
};

// The silent abort: ends an operation after the user (or an OnError handler) chose to stop.
// Front ends show nothing for it; the message is only for logs.
class EAbort : public Error {
public:
    EAbort() : Error("Operation aborted") {}
};

}  // namespace vertek::archive
