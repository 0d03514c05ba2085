#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "foundation/Event.h"

namespace
{

// An observer that logs its calls and can act on the observable from inside notify.
class LoggingObserver : public Observer
{
public:
    std::string label;
    std::vector<std::string>* log;
    Observable* expectedSource = nullptr;
    int countSeen = -1;
    Event kept;
    bool keepEvent = false;
    Observer* removeOnNotify = nullptr;
    Observer* addOnNotify = nullptr;
    Event* repostOnNotify = nullptr;

    LoggingObserver(const char* l, std::vector<std::string>* lg) : label(l), log(lg) {}

    void notify(Observable* source, Event event) override
    {
        log->push_back(label + ":" + std::to_string(event.code));
        EXPECT_EQ(expectedSource, source);
        if (event.data != nullptr)
            countSeen = event.data->referenceCount;
        if (keepEvent)
            kept = event;
        if (removeOnNotify != nullptr)
        {
            Observer* o = removeOnNotify;
            removeOnNotify = nullptr;
            source->removeObserver(o);
        }
        if (addOnNotify != nullptr)
        {
            Observer* o = addOnNotify;
            addOnNotify = nullptr;
            source->addObserver(o);
        }
        if (repostOnNotify != nullptr)
        {
            Event* e = repostOnNotify;
            repostOnNotify = nullptr;
            source->notifyObservers(*e);
        }
    }
};

struct Payload
{
    int index;
    float value;
};

int deletions = 0;
void countingDeleter(void* p)
{
    ++deletions;
    delete static_cast<int*>(p);
}

} // namespace

TEST(Event, NotifyingWithoutObserversCallsNothing)
{
    Observable observable;
    Event::EventDataContainer* container = new Event::EventDataContainer();
    container->setString("payload");
    const Event event(1, nullptr, container);
    EXPECT_EQ(1, container->referenceCount);
    observable.notifyObservers(event);
    EXPECT_EQ(1, container->referenceCount);
}

TEST(Event, ObserversAreCalledInOrderWithOneSharedContainer)
{
    std::vector<std::string> log;
    Observable observable;
    LoggingObserver a("a", &log), b("b", &log), c("c", &log);
    for (LoggingObserver* o : {&a, &b, &c})
    {
        o->expectedSource = &observable;
        observable.addObserver(o);
    }
    // A second registration changes nothing; removing an unregistered observer neither.
    observable.addObserver(&b);
    LoggingObserver stranger("x", &log);
    observable.removeObserver(&stranger);
    EXPECT_EQ(3, observable.observers.items.getSize());

    Event::EventDataContainer* container = new Event::EventDataContainer();
    container->setValue(Payload{3, 0.25f});
    {
        const Event event(7, "AudioApplicationEvent", container);
        observable.notifyObservers(event);
        EXPECT_EQ((std::vector<std::string>{"a:7", "b:7", "c:7"}), log);
        // Each observer ran with the count one above the poster's.
        EXPECT_EQ(2, a.countSeen);
        EXPECT_EQ(2, b.countSeen);
        EXPECT_EQ(2, c.countSeen);
        EXPECT_EQ(1, container->referenceCount);
        const Payload* p = static_cast<const Payload*>(event.data->payload.object);
        EXPECT_EQ(3, p->index);
        EXPECT_EQ(0.25f, p->value);
    }
}

TEST(Event, AKeptCopyKeepsThePayloadAlive)
{
    std::vector<std::string> log;
    Observable observable;
    LoggingObserver keeper("k", &log);
    keeper.expectedSource = &observable;
    keeper.keepEvent = true;
    observable.addObserver(&keeper);
    {
        Event::EventDataContainer* container = new Event::EventDataContainer();
        container->setResult(Result("Error parsing the file.", false));
        const Event event(4, "AudioApplicationEvent", container);
        observable.notifyObservers(event);
    }
    ASSERT_NE(nullptr, keeper.kept.data);
    EXPECT_EQ(1, keeper.kept.data->referenceCount);
    const Result* result = static_cast<const Result*>(keeper.kept.data->payload.object);
    EXPECT_FALSE(result->ok);
    EXPECT_EQ("Error parsing the file.", bytesOf(result->message));
    EXPECT_EQ("AudioApplicationEvent", std::string(keeper.kept.name));
}

TEST(Event, PayloadReplacementAndNullContainers)
{
    deletions = 0;
    {
        Event::EventDataContainer* container = new Event::EventDataContainer();
        container->setPayload(new int(1), &countingDeleter);
        container->setPayload(new int(2), &countingDeleter);
        EXPECT_EQ(1, deletions);
        EXPECT_EQ(2, *static_cast<int*>(container->payload.object));
        container->setString("path/to/bank.json");
        EXPECT_EQ(2, deletions);
        EXPECT_EQ("path/to/bank.json", bytesOf(*static_cast<String*>(container->payload.object)));
        const Event event(5, nullptr, container);
    }
    // A payload without a deleter is not deleted with its container.
    int stays = 9;
    {
        Event::EventDataContainer* container = new Event::EventDataContainer();
        container->setPayload(&stays, nullptr);
        const Event event(0, nullptr, container);
    }
    EXPECT_EQ(9, stays);

    const Event empty(2, nullptr, nullptr);
    Event copy(empty);
    copy = empty;
    Event assigned;
    assigned = copy;
    EXPECT_EQ(nullptr, assigned.data);
    EXPECT_EQ(2, assigned.code);
    deleteStringPayload(nullptr);
    deleteResultPayload(nullptr);
}

// Removing an observer during a notification must not make the observer after it miss
// the event: whether an observer removes itself, one already called or one still to come.
TEST(Event, RemovalDuringNotificationSkipsNobody)
{
    struct Case
    {
        const char* what;
        int remover;
        int removed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"itself", 1, 1, {"0:1", "1:1", "2:1", "3:1"}},
        {"an earlier one", 2, 0, {"0:1", "1:1", "2:1", "3:1"}},
        {"the next one", 1, 2, {"0:1", "1:1", "3:1"}},
        {"the first removes itself", 0, 0, {"0:1", "1:1", "2:1", "3:1"}},
        {"the last removes the first", 3, 0, {"0:1", "1:1", "2:1", "3:1"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> log;
        Observable observable;
        std::vector<LoggingObserver> observers = {LoggingObserver("0", &log), LoggingObserver("1", &log),
                                                  LoggingObserver("2", &log), LoggingObserver("3", &log)};
        for (LoggingObserver& o : observers)
        {
            o.expectedSource = &observable;
            observable.addObserver(&o);
        }
        observers[c.remover].removeOnNotify = &observers[c.removed];
        observable.notifyObservers(Event(1, nullptr, nullptr));
        EXPECT_EQ(c.expected, log) << c.what;
        EXPECT_EQ(3, observable.observers.items.getSize()) << c.what;
        log.clear();
        observable.notifyObservers(Event(2, nullptr, nullptr));
        EXPECT_EQ(3u, log.size()) << c.what;
    }
}

TEST(Event, ObserversAddedOrRemovedInNestedNotifications)
{
    std::vector<std::string> log;
    Observable observable;
    LoggingObserver a("a", &log), b("b", &log), c("c", &log), late("late", &log);
    for (LoggingObserver* o : {&a, &b, &c, &late})
        o->expectedSource = &observable;
    observable.addObserver(&a);
    observable.addObserver(&b);
    observable.addObserver(&c);
    // a registers another observer, which is called later in the same pass.
    a.addOnNotify = &late;
    // b posts a second event from inside its call: the inner pass calls everyone.
    Event inner(2, nullptr, nullptr);
    b.repostOnNotify = &inner;
    observable.notifyObservers(Event(1, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"a:1", "b:1", "a:2", "b:2", "c:2", "late:2", "c:1", "late:1"}), log);

    log.clear();
    Event inner2(4, nullptr, nullptr);
    b.repostOnNotify = &inner2;
    a.removeOnNotify = &a; // a removes itself at the start of the outer pass
    observable.notifyObservers(Event(3, nullptr, nullptr));
    // Outer pass: a (removes itself), b (posts: b, c, late), c, late.
    EXPECT_EQ((std::vector<std::string>{"a:3", "b:3", "b:4", "c:4", "late:4", "c:3", "late:3"}), log);

    // A removal inside the inner pass keeps the outer pass on its next observer too.
    log.clear();
    observable.addObserver(&a); // now b, c, late, a
    Event inner3(6, nullptr, nullptr);
    b.repostOnNotify = &inner3;
    c.removeOnNotify = &b; // inside the inner pass c removes b, the outer pass's current one
    observable.notifyObservers(Event(5, nullptr, nullptr));
    EXPECT_EQ((std::vector<std::string>{"b:5", "b:6", "c:6", "late:6", "a:6", "c:5", "late:5", "a:5"}), log);
}
