/*
 * Carries the type, subtype, timestamp and touch set that accompany each touch or motion call;
 * every value is fixed at construction and only read afterwards, since the class has no setters.
 */
#pragma once

#include "kit/ui/Touch.h"

namespace kit {

enum class EventType { Touches, Motion };
enum class EventSubtype { None, MotionShake };

// What a touch or motion call is part of.
class Event {
public:
    // The touch set is taken by value and moved into the event, so a temporary set can be passed
    // straight in.
    Event(EventType type, EventSubtype subtype, double timestamp, TouchSet touches = {})
        : m_type(type)
        , m_subtype(subtype)
        , m_timestamp(timestamp)
        , m_touches(std::move(touches))
    {
    }

    EventType type() const { return m_type; }
    EventSubtype subtype() const { return m_subtype; }
    double timestamp() const { return m_timestamp; }
    const TouchSet& allTouches() const { return m_touches; }

private:
    EventType m_type { EventType::Touches };
    EventSubtype m_subtype { EventSubtype::None };
    double m_timestamp { 0 };
    TouchSet m_touches;
};

} // namespace kit
