// The application's current event: the last key press taken from the queue, in the
// terms the key poll reads (type, characters, key code, modifier flags), with a serial
// number that tells one event from the next.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

class QKeyEvent;

namespace ui {

constexpr int kEventTypeKeyDown = 10;

// The characters that the key poll reads for the keys it acts on.
constexpr char16_t kCharacterReturn = 13;  // Return and Enter alike
constexpr char16_t kCharacterEscape = 27;
constexpr char16_t kCharacterTab = 9;
constexpr char16_t kCharacterBackTab = 25;

constexpr int kKeyCodeTab = 48;  // Tab and Back-tab
constexpr int kKeyCodeOther = 0xFFFF;
constexpr unsigned kEventModifierFlagShift = 0x20000;

struct Event {
    uint64_t serial = 0;  // 1 for the first event, then counting up
    int type = 0;
    QString charactersIgnoringModifiers;
    int keyCode = 0;
    unsigned modifierFlags = 0;
};

// The event as the key poll sees it: Return and Enter give kCharacterReturn, Escape
// kCharacterEscape, Tab kCharacterTab, Back-tab kCharacterBackTab; Tab and Back-tab have
// key code kKeyCodeTab.
Event eventFromKeyEvent(const QKeyEvent& keyEvent, uint64_t serial);

// Starts keeping the current event (an application-wide event filter). Idempotent.
void installEventTracker();

// Absent until the first key press.
std::optional<Event> currentEvent();

}  // namespace ui
