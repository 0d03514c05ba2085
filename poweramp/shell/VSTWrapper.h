#pragma once

#include "platform/vst/ProcessingGate.h"
#include "shell/VSTEffectShell.h"

// Quillon's revision of the earlier generation's effect shell: the shell itself takes the host's
// audio callbacks. It converts the host's float or double channels into two double buffers of its
// own (made in setBlockSize), hands them to the product's one block operation, processSound, and
// converts the two double output buffers back. The product works in place on the input copies;
// the host's buffers are never written but for the outputs, so a host may pass one buffer as input
// and output.
//
// Blocks the buffers cannot take are handled here: a block before the first setBlockSize is
// answered with silence, and a block longer than the buffers is processed in pieces of the buffers'
// length, so processSound never sees more frames than the block size it was made for.
//
// Threads: setBlockSize (user-interface thread; hosts call it while suspended) replaces the buffers
// only while no block runs: it waits for a running block to end, and a block that comes meanwhile
// is answered with silence. The audio callbacks never wait.
//
// This class shares its name with the shell's first form (shell/VSTWrapper.h): a program carries
// one of the two.
class VSTWrapper : public VSTEffectShell
{
public:
    // The shared shell (mono, unit gains), and both buffer holders empty.
    VSTWrapper(audioMasterCallback audioMaster, const PlugInIdentity& identity);
    // Frees the four buffers and the holders; then the shared shell frees programs and parameters.
    ~VSTWrapper() override;

    // Stores the host's rate (Hz) in the base; the product extends it (user-interface thread).
    void setSampleRate(float sampleRate) override;
    // Stores n and re-creates the four buffers for blocks of n frames, then the product's own
    // (allocateBlockBuffers), once no block runs (user-interface thread). When an allocation
    // fails, the shell keeps no buffers (blocks are silence) and the failure goes on to the caller.
    void setBlockSize(VstInt32 n) override;
    // One host block: the inputs into the double buffers, processSound, the outputs back (audio
    // thread). Before setBlockSize the outputs are silence. A block of 0 frames is handed on as
    // one (the changes made since the last block take effect in it).
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void processDoubleReplacing(double** inputs, double** outputs, VstInt32 sampleFrames) override;

    // The product's block: two channels of sampleFrames doubles (at most the block size) from the
    // shell's input buffers into its output buffers (audio thread).
    virtual void processSound(double** inputs, double** outputs, int sampleFrames) = 0;

    // Frees the buffers that exist and allocates four of n doubles (inputs first, channel 0 first);
    // n < 1 leaves none. Only while no block runs.
    void allocateTempBuffers(int n);
    // Frees the four buffers; the holders stay.
    void deallocateTempBuffers();

    // The two input and the two output buffers handed to processSound; null until setBlockSize.
    double** tempInputs;
    double** tempOutputs;

protected:
    // The product's own buffers for blocks of up to n frames; setBlockSize calls it after the
    // shell's, while no block runs.
    virtual void allocateBlockBuffers(int n);

private:
    template <typename Sample>
    void processHostBlock(Sample** inputs, Sample** outputs, int n);

    int tempFrames = 0; // doubles in each buffer
    ProcessingGate gate; // blocks against buffer replacement
};
