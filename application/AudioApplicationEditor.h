#pragma once

// What the application needs of its editor. The editor posts the user's edits to the application as
// events (codes 1, 2 and 3 of AudioApplicationEvent, bank requests as 4 and 5) and receives the
// application's events, so it is both an observer and an observable; the application owns it and
// moves its controls with parameterChanged. The editor framework derives its editor from this class.
// User-interface thread only.

#include "foundation/Event.h"

class AudioApplicationEditor : public Observer, public Observable
{
public:
    virtual ~AudioApplicationEditor() {}

    // Application parameter index now holds the normalised value: the matching control follows.
    virtual void parameterChanged(int index, float value) = 0;
};
