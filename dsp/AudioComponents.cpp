/*
 * Builds the default parameter records and moves values between each record's current and stored
 * slots; setParameter is virtual, so revert with apply routes each restored value through a
 * subclass's override.
 */
#include "dsp/AudioComponents.h"

ParametricComponent::ParametricComponent(int numParameters, float defaultValue)
{
    for (int i = 0; i < numParameters; ++i)
    {
        const String name = String("Parameter ") + String(CharPointer<EncodingUTF8>::fromInteger(i, "%i"));
        parameters.insertLast(Parameter{name, defaultValue, defaultValue});
    }
}

void ParametricComponent::setParameter(int index, float value)
{
    parameters.items[index].value = value;
}

void ParametricComponent::setParameter(const String& name, float value)
{
    for (int i = 0; i < parameters.items.getSize(); ++i)
        if (parameters.items[i].name == name)
            parameters.items[i].value = value;
}

void ParametricComponent::revert(bool apply)
{
    for (int i = 0; i < parameters.items.getSize(); ++i)
        parameters.items[i].value = parameters.items[i].storedValue;
    // The second pass calls the virtual setter so overrides react to the restored values, and it
    // runs only after every value has been restored.
    if (apply)
        for (int i = 0; i < parameters.items.getSize(); ++i)
            setParameter(i, parameters.items[i].value);
}

void ParametricComponent::store()
{
    for (int i = 0; i < parameters.items.getSize(); ++i)
        parameters.items[i].storedValue = parameters.items[i].value;
}

void ParametricComponent::defineParameter(int index, const String& name, float value)
{
    if (index < 0 || index >= parameters.items.getSize())
        return;
    // Removing and then inserting at the same index keeps the record's place in insertion order.
    parameters.removeAt(index);
    parameters.insert(index, Parameter{name, value, value});
}
