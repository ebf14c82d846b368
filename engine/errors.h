// SPDX-License-Identifier: MIT
#pragma once

#include <stdexcept>
#include <string>

// Every error the program reports carries its German message; the exception
// report shows what() as it stands.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EMathError : public Exception {
public:
    using Exception::Exception;
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Ungültige Gleitkommaoperation") {}
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Gleitkommadivision durch Null") {}
};

class EOverflow : public EMathError {
public:
    EOverflow() : EMathError("Gleitkommaüberlauf") {}
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};
