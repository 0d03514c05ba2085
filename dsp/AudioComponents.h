#pragma once

// Common roots of everything that processes audio or holds named parameters: a display name, a sample rate
// with block and single-sample processing, and a set of named parameter records with a current and a stored
// value, so that settings can be stored and reverted. The classes take no locks: a caller that changes
// records from another thread than the one that reads them provides the synchronisation.

#include "foundation/Set.h"
#include "foundation/String.h"

// Display name and two tags of every component; always inherited virtually.
class BaseComponent
{
public:
    BaseComponent() : tagA(-1), tagB(-1) {}

    String name;
    int tagA;
    int tagB;
};

// A component with a sample rate (Hz).
class AudioComponent : public virtual BaseComponent
{
public:
    explicit AudioComponent(float rate) : sampleRate(rate) {}
    virtual ~AudioComponent() {}

    // Stores the rate; components override it to pass the rate on to their filters and circuits.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    // The rate widened to double.
    virtual double getSampleRate() { return static_cast<double>(sampleRate); }
    // A hook with an empty body.
    virtual void emptyHook() {}

    float sampleRate;
};

// A component that processes audio in blocks or sample by sample (audio thread).
template <typename T>
class AudioProcessor : public AudioComponent
{
public:
    explicit AudioProcessor(float rate) : AudioComponent(rate) {}

    // Processes n samples; in may equal out.
    virtual void process(const T* in, T* out, int n) = 0;
    // Processes one sample.
    virtual T process(T x) = 0;
};

// A component with named parameter records kept in insertion order, no two with the same name.
class ParametricComponent : public virtual BaseComponent
{
public:
    // One parameter record; records are equal when their names are equal (a null name matches nothing).
    struct Parameter
    {
        String name;
        float value;
        float storedValue;

        bool operator==(const Parameter& other) const { return name == other.name; }
    };

    // numParameters records named "Parameter 0", "Parameter 1", ..., each with value and stored value
    // defaultValue.
    ParametricComponent(int numParameters, float defaultValue);
    virtual ~ParametricComponent() {}

    // parameters[index].value = value; the index is not checked.
    virtual void setParameter(int index, float value);
    // Sets the value of every record named `name`; a null or unknown name changes nothing.
    virtual void setParameter(const String& name, float value);
    // Restores every value from its stored value; with apply, re-applies each through setParameter(int, float).
    virtual void revert(bool apply);
    // Stores every current value.
    virtual void store();

    // Replaces record index by {name, value, value}. An index outside the records changes
    // nothing; when another record already has the name, record index is dropped instead, so
    // names stay unique.
    void defineParameter(int index, const String& name, float value);

    Set<Parameter> parameters;
};

// An audio processor with parameters (the equaliser sections and the tube stage).
template <typename T>
class ParametricAudioProcessor : public AudioProcessor<T>, public ParametricComponent
{
public:
    ParametricAudioProcessor(float rate, int numParameters, float defaultValue)
        : AudioProcessor<T>(rate), ParametricComponent(numParameters, defaultValue)
    {
    }
};
