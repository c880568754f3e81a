#pragma once
// The platform's exception: a message in code-page bytes, shown by the application's report.
#include "rtl/AnsiString.h"

#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    // Returns the message, exactly as raised.
    const AnsiString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};
