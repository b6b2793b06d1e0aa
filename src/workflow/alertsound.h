#pragma once
// The alert sound of the order list: plays the sound file `stBeepSound` for `tiBeepTime`
// (milliseconds = the time value x 86,400,000, rounded towards zero) without blocking the
// station. Nothing is played when either is empty or zero, when the computer has no sound
// output device, or when the station was built without Qt Multimedia.
//
//     AlertSound sound;                    // one per main window
//     list.PlayAlertSound = [&] { sound.Play(shared); };
//
// Threading: main thread (the player lives on it and stops itself by a timer).

#include <QString>

#include <memory>

class Shared;

// The duration in milliseconds of a time value (days), rounded towards zero.
qint64 AlertDurationMs(double beepTime);

class AlertSound {
public:
    AlertSound();
    ~AlertSound();
    AlertSound(const AlertSound&) = delete;
    AlertSound& operator=(const AlertSound&) = delete;

    // False when nothing was started (no file, no duration, no player).
    bool Play(const Shared& shared);
    bool Play(const QString& file, qint64 durationMs);
    bool isPlaying() const;
    // Qt Multimedia is built in and a sound output device exists.
    static bool available();

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
