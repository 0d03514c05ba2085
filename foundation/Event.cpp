/*
 * Implements reference-counted event data with a replaceable owned payload, and an observer list
 * whose notification passes survive removals made during a pass. Each notifyObservers call pushes
 * a Pass record onto the activePass chain, and removeObserver walks that chain to shift the index
 * of every running pass.
 */
#include "foundation/Event.h"

void Event::EventDataContainer::setPayload(void* object, void (*deleter)(void*))
{
    // The old payload is freed through its own deleter before the new one replaces it; a null
    // deleter leaves it unfreed.
    if (payload.object != nullptr && payload.deleter != nullptr)
        payload.deleter(payload.object);
    payload.object = object;
    payload.deleter = deleter;
}

void Event::EventDataContainer::setString(const char* text)
{
    setPayload(new String(text), &deleteStringPayload);
}

void Event::EventDataContainer::setResult(const Result& result)
{
    setPayload(new Result(result), &deleteResultPayload);
}

Event::Event(int32_t code_, const char* name_, EventDataContainer* data_) : code(code_), name(name_), data(data_)
{
    EventDataContainer::retain(data);
}

Event::Event(const Event& other) : code(other.code), name(other.name), data(other.data)
{
    EventDataContainer::retain(data);
}

Event& Event::operator=(const Event& other)
{
    // The new container is retained before the old one is released, which matters when both events
    // share one container.
    EventDataContainer* old = data;
    code = other.code;
    name = other.name;
    data = other.data;
    EventDataContainer::retain(data);
    EventDataContainer::release(old);
    return *this;
}

Event::~Event()
{
    EventDataContainer::release(data);
}

void deleteStringPayload(void* payload)
{
    delete static_cast<String*>(payload);
}

void deleteResultPayload(void* payload)
{
    delete static_cast<Result*>(payload);
}

void Observable::addObserver(Observer* observer)
{
    observers.add(observer);
}

void Observable::removeObserver(Observer* observer)
{
    const int index = observers.indexOf(observer);
    if (index < 0)
        return;
    // For example, a pass that is calling observer 3, which removes itself, drops its index to 2,
    // and its ++ then reaches the former observer 4.
    observers.removeAt(index);
    // The observers after it move down one place: keep every pass in progress on the
    // observer it would have called next.
    for (Pass* pass = activePass; pass != nullptr; pass = pass->outer)
        if (index <= pass->index)
            --pass->index;
}

void Observable::notifyObservers(const Event& event)
{
    if (observers.items.getSize() == 0)
        return;
    // Nested calls made from inside notify push further records, each linked to the one outside
    // it.
    Pass pass = {0, activePass};
    activePass = &pass;
    try
    {
        for (; pass.index < observers.items.getSize(); ++pass.index)
        {
            // The by-value argument is the observer's own copy of the event (count + 1
            // while it runs).
            observers.items[pass.index]->notify(this, event);
        }
    }
    catch (...)
    {
        // An exception from an observer pops this pass before it propagates, so later removals
        // never adjust a dead record.
        activePass = pass.outer;
        throw;
    }
    activePass = pass.outer;
}
