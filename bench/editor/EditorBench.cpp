// The equaliser's editor: building it, opening and closing its window offscreen, and one idle after a
// host change of one control.

#include <benchmark/benchmark.h>

#include "application/SolvaneApplication.h"
#include "editor/SolvaneEditor.h"

namespace
{
// The editor alone, as the application builds it (three panel images are read for their sizes).
void EditorConstruction(benchmark::State& state)
{
    SolvaneApplication app;
    for (auto _ : state)
    {
        ApplicationEditorInterface* editor = createSolvaneEditor(
            nullptr, {{&app.rad5Left, &app.rad5Right}, {&app.vor1eLeft, &app.vor1eRight},
                      {&app.div3uLeft, &app.div3uRight}, {&app.tubeStageLeft, &app.tubeStageRight}});
        benchmark::DoNotOptimize(editor);
        delete editor;
    }
}

// Opening the window offscreen (frame, panels, images, first drawing) and closing it.
void EditorOpenAndClose(benchmark::State& state)
{
    SolvaneApplication app;
    for (auto _ : state)
    {
        app.editor->open(nullptr);
        app.editor->close();
    }
}

// A host moves one knob; the next idle redraws it.
void EditorIdleAfterOneChange(benchmark::State& state)
{
    SolvaneApplication app;
    app.editor->open(nullptr);
    app.editor->idle();
    float value = 0.0f;
    for (auto _ : state)
    {
        value = value < 0.5f ? 0.75f : 0.25f;
        app.editor->parameterChanged(2, value);
        app.editor->idle();
    }
    app.editor->close();
}
}  // namespace

BENCHMARK(EditorConstruction)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorOpenAndClose)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorIdleAfterOneChange)->Unit(benchmark::kMicrosecond);
