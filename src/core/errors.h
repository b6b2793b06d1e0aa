#pragma once
// The station's error: raised by an operation that fails, carrying the message a person sees.
// A dispatcher command lets it end the command; the main window shows the text in a box.

#include <QString>

#include <stdexcept>

class StationError : public std::runtime_error {
public:
    explicit StationError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
