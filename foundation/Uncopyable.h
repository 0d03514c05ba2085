#pragma once

// Base of objects that are shared through a reference count and never copied.
class Uncopyable
{
protected:
    constexpr Uncopyable() {}
    ~Uncopyable() = default;

public:
    Uncopyable(const Uncopyable&) = delete;
    Uncopyable& operator=(const Uncopyable&) = delete;
};
