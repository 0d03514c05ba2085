#pragma once

#include <cstdint>
#include <type_traits>

#include "foundation/ObjectAllocator.h"
#include "foundation/ReferenceCountedObject.h"
#include "foundation/Result.h"
#include "foundation/ScopedPointer.h"
#include "foundation/Set.h"
#include "foundation/String.h"

// A notification: a code chosen by the poster, an optional family name and a
// reference-counted container holding one payload shared by every copy of the event.
// Events and their containers belong to one thread at a time.
class Event
{
public:
    // Reference-counted holder of one payload object and the function that deletes it;
    // the release that brings the count to 0 deletes the payload and the container.
    class EventDataContainer : public ReferenceCountedObject<EventDataContainer>
    {
    public:
        ScopedPointer<void, ObjectAllocator> payload;

        EventDataContainer() {}
        ~EventDataContainer() override {}

        // Replaces the payload: the old one is deleted through its deleter first.
        void setPayload(void* object, void (*deleter)(void*));
        // The payload becomes a new String holding text.
        void setString(const char* text);
        // The payload becomes a copy of result.
        void setResult(const Result& result);

        // The payload becomes a heap copy of a plain-data value (integers, floats,
        // pointers and records of them), freed with the container.
        template <typename V>
        void setValue(const V& value)
        {
            static_assert(std::is_trivially_destructible<V>::value, "plain-data payloads only");
            void (*deleter)(void*) = &ObjectAllocator::deallocate;
            setPayload(new V(value), deleter);
        }
    };

    int32_t code;
    // Family name of the code (for instance "AudioApplicationEvent"), or null.
    const char* name;
    // The payload container, or null.
    EventDataContainer* data;

    Event() : code(0), name(nullptr), data(nullptr) {}
    // Takes the container (its count + 1).
    Event(int32_t code, const char* name, EventDataContainer* data);
    Event(const Event& other);
    Event& operator=(const Event& other);
    // Releases the container.
    ~Event();
};

// Deletes a String payload (null is ignored).
void deleteStringPayload(void* payload);
// Deletes a Result payload (null is ignored).
void deleteResultPayload(void* payload);

class Observable;

// Receiver of events.
class Observer
{
public:
    // Called synchronously by source for every event it posts.
    virtual void notify(Observable* source, Event event) = 0;

protected:
    ~Observer() = default;
};

// Keeps a list of observers, in registration order, and hands each of them the events it
// posts, synchronously on the posting thread. The observers are not owned; the list may
// only be changed by the thread that notifies.
class Observable
{
public:
    Set<Observer*> observers;

    Observable() : activePass(nullptr) {}
    Observable(const Observable& other) : observers(other.observers), activePass(nullptr) {}
    Observable& operator=(const Observable& other)
    {
        observers = other.observers;
        return *this;
    }
    ~Observable() = default;

    // Appends observer unless it is registered already.
    virtual void addObserver(Observer* observer);
    // Removes observer when it is registered. During a notification the observers after
    // it are still called.
    virtual void removeObserver(Observer* observer);

    // Calls notify(this, event) on every observer in order. An observer registered during
    // the pass is called later in the same pass.
    void notifyObservers(const Event& event);

private:
    // The position of one notification pass in progress; passes nest when an observer
    // posts from inside notify.
    struct Pass
    {
        int index;
        Pass* outer;
    };

    Pass* activePass;
};
