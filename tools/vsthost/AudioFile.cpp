/*
 * Reads any file libsndfile can open into per-channel double buffers, writes such buffers as a
 * 32-bit float WAV file, and synthesises a stereo test signal. Reading and writing both pass
 * through one interleaved buffer, frame by frame with the channel varying fastest, which is split
 * into or gathered from AudioData's channel vectors. Both file functions report failure by
 * returning false and filling the error string.
 */
#include "tools/vsthost/AudioFile.h"

#include <sndfile.h>

#include <cmath>

bool readAudioFile(const std::string& path, AudioData& audio, std::string& error)
{
    SF_INFO info{};
    // With no handle, sf_strerror(nullptr) gives the error of the failed open.
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
    {
        error = "cannot read audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.samplerate <= 0)
    {
        sf_close(file);
        error = "audio file " + path + " has no channels or no sample rate";
        return false;
    }
    // The buffer is sized for the frame count the header reports; the channels below are sized by
    // the frames actually read, so a short read gives shorter channels rather than trailing zeros.
    std::vector<double> interleaved(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_double(file, interleaved.data(), info.frames);
    sf_close(file);
    if (read < 0)
    {
        error = "cannot read the samples of " + path;
        return false;
    }
    audio.sampleRate = info.samplerate;
    audio.channels.assign(static_cast<size_t>(info.channels), std::vector<double>(static_cast<size_t>(read)));
    for (sf_count_t frame = 0; frame < read; ++frame)
        for (int channel = 0; channel < info.channels; ++channel)
            audio.channels[static_cast<size_t>(channel)][static_cast<size_t>(frame)] =
                interleaved[static_cast<size_t>(frame) * static_cast<size_t>(info.channels) + static_cast<size_t>(channel)];
    return true;
}

bool writeWavFile(const std::string& path, const AudioData& audio, std::string& error)
{
    if (audio.channels.empty())
    {
        error = "no audio channels to write to " + path;
        return false;
    }
    SF_INFO info{};
    // SF_INFO holds an integer rate, so a fractional rate is rounded, e.g. 44100.4 becomes 44100.
    info.samplerate = static_cast<int>(std::lround(audio.sampleRate));
    info.channels = static_cast<int>(audio.channels.size());
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        error = "cannot write audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const size_t frames = audio.frames();
    std::vector<double> interleaved(frames * audio.channels.size());
    for (size_t frame = 0; frame < frames; ++frame)
        for (size_t channel = 0; channel < audio.channels.size(); ++channel)
            interleaved[frame * audio.channels.size() + channel] = audio.channels[channel][frame];
    const sf_count_t written = sf_writef_double(file, interleaved.data(), static_cast<sf_count_t>(frames));
    // The file is closed before the check, so it is closed on every path; a short write or a
    // failing close both count as failure.
    const int closed = sf_close(file);
    if (written != static_cast<sf_count_t>(frames) || closed != 0)
    {
        error = "cannot write all samples to " + path;
        return false;
    }
    return true;
}

AudioData makeDemoSignal(double seconds, double sampleRate)
{
    const double pi = 3.14159265358979323846;
    // A non-positive duration gives zero frames and an empty two-channel signal; otherwise the
    // frame count is truncated.
    const size_t frames = seconds > 0.0 ? static_cast<size_t>(seconds * sampleRate) : 0;
    AudioData audio;
    audio.sampleRate = sampleRate;
    audio.channels.assign(2, std::vector<double>(frames, 0.0));

    // Chords (E major, A major, D major, B7) of six plucked notes, one every 2 seconds.
    const double chords[4][6] = {{82.41, 123.47, 164.81, 207.65, 246.94, 329.63},
                                 {110.00, 164.81, 220.00, 277.18, 329.63, 440.00},
                                 {146.83, 220.00, 293.66, 369.99, 440.00, 587.33},
                                 {123.47, 185.00, 220.00, 311.13, 369.99, 493.88}};
    const double chordLength = 2.0;
    const double strumDelay = 0.012;  // seconds between strings
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const double t = static_cast<double>(frame) / sampleRate;
        // The four chords repeat in a cycle, so chord index 0 returns every 8 seconds.
        const size_t chord = static_cast<size_t>(t / chordLength) % 4;
        const double tc = std::fmod(t, chordLength);
        double left = 0.0;
        double right = 0.0;
        for (int string = 0; string < 6; ++string)
        {
            // Each string enters 12 ms after the one before, so the sixth string starts 60 ms into
            // the chord.
            const double ts = tc - strumDelay * string;
            if (ts < 0.0)
                continue;
            const double f = chords[chord][string];
            double note = 0.0;
            for (int harmonic = 1; harmonic <= 8; ++harmonic)
                note += std::sin(2.0 * pi * f * harmonic * ts) * std::exp(-ts * (1.5 + 1.2 * harmonic)) / harmonic;
            // The lower three strings sit louder on the left (0.11 against 0.08) and the upper
            // three louder on the right.
            left += note * (string < 3 ? 0.11 : 0.08);
            right += note * (string < 3 ? 0.08 : 0.11);
        }
        // A slow sweep from 40 Hz to 4 kHz over the whole signal, quietly underneath.
        const double progress = seconds > 0.0 ? t / seconds : 0.0;
        // This is the integral of 2 pi times 40 * 100^(t/seconds), so the instantaneous frequency
        // rises exponentially from 40 Hz at the start to 4 kHz at the end.
        const double sweepPhase = 2.0 * pi * 40.0 * seconds * (std::pow(100.0, progress) - 1.0) / std::log(100.0);
        const double sweep = 0.05 * std::sin(sweepPhase);
        audio.channels[0][frame] = left + sweep;
        audio.channels[1][frame] = right + sweep;
    }
    return audio;
}
