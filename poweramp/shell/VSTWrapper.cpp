#include "poweramp/shell/VSTWrapper.h"

VSTWrapper::VSTWrapper(audioMasterCallback audioMaster, const PlugInIdentity& identity)
    : VSTEffectShell(audioMaster, identity), tempInputs(new double*[2]{}), tempOutputs(new double*[2]{})
{
}

VSTWrapper::~VSTWrapper()
{
    deallocateTempBuffers();
    delete[] tempInputs;
    delete[] tempOutputs;
    tempInputs = tempOutputs = nullptr;
}

void VSTWrapper::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
}

void VSTWrapper::setBlockSize(VstInt32 n)
{
    ProcessingGate::Hold hold(gate);
    AudioEffectX::setBlockSize(n);
    try
    {
        allocateTempBuffers(n);
        allocateBlockBuffers(n);
    }
    catch (...)
    {
        // Without all of its buffers the product cannot run: blocks are silence until a block
        // size whose buffers can be made.
        deallocateTempBuffers();
        throw;
    }
}

void VSTWrapper::allocateBlockBuffers(int) {}

void VSTWrapper::allocateTempBuffers(int n)
{
    deallocateTempBuffers();
    if (n < 1)
        return;
    for (double** holder : {tempInputs, tempOutputs})
        for (int channel = 0; channel < 2; ++channel)
            holder[channel] = new double[static_cast<std::size_t>(n)];
    tempFrames = n;
}

void VSTWrapper::deallocateTempBuffers()
{
    tempFrames = 0;
    for (double** holder : {tempInputs, tempOutputs})
        for (int channel = 0; channel < 2; ++channel)
        {
            delete[] holder[channel];
            holder[channel] = nullptr;
        }
}

void VSTWrapper::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    processHostBlock(inputs, outputs, sampleFrames);
}

void VSTWrapper::processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames)
{
    processHostBlock(inputs, outputs, sampleFrames);
}

template <typename Sample>
void VSTWrapper::processHostBlock(Sample** inputs, Sample** outputs, int n)
{
    if (n < 0)
        return;
    const bool entered = gate.enter();
    const int piece = entered ? tempFrames : 0;
    if (piece <= 0)
    {
        // Before setBlockSize, or while it replaces the buffers.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < n; ++i)
                outputs[channel][i] = Sample(0);
        if (entered)
            gate.leave();
        return;
    }
    // A block of 0 frames reaches the product too: what changed since the last block takes effect
    // there (a pending re-factorisation, the meters of the mode).
    int done = 0;
    do
    {
        const int frames = n - done < piece ? n - done : piece;
        // All of a piece's inputs are read before any of its outputs is written: a host's shared
        // input and output buffer is safe.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                tempInputs[channel][i] = static_cast<double>(inputs[channel][done + i]);
        processSound(tempInputs, tempOutputs, frames);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < frames; ++i)
                outputs[channel][done + i] = static_cast<Sample>(tempOutputs[channel][i]);
        done += frames;
    } while (done < n);
    gate.leave();
}
