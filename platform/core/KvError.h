#pragma once
// The one base of the system's exceptions: an English text and, where the failure has
// one, a 32-bit result code.
#include <QString>
#include <cstdint>
#include <stdexcept>

class EKvError : public std::runtime_error
{
public:
    explicit EKvError(const QString& message, uint32_t code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code)
    {
    }
    const QString& message() const { return m_message; }
    uint32_t code() const { return m_code; }

private:
    QString m_message;
    uint32_t m_code;
};
