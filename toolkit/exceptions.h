// SPDX-License-Identifier: MIT
#pragma once

#include "errors.h"

// Errors of the window layer; the floating-point ones and EOutOfResources come
// from the engine, which must not depend on Qt.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

class EWriteError : public Exception {
public:
    using Exception::Exception;
};
