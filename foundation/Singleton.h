#pragma once

// Base of the classes with one global instance, built at load time. A singleton class
// names Singleton<itself> as its second base, after its main base, and defines instance.
template <typename T>
class Singleton
{
public:
    // The one instance.
    static T instance;

    constexpr Singleton() {}
    virtual ~Singleton() {}
};
