// Audio files of the offline host, through libsndfile: read any format it knows into
// planar double channels, write 32-bit float WAV.
#pragma once

#include <string>
#include <vector>

struct AudioData
{
    double sampleRate = 44100.0;
    std::vector<std::vector<double>> channels;

    size_t frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// Reads the whole file; false with a one-line reason when it cannot.
bool readAudioFile(const std::string& path, AudioData& audio, std::string& error);

// Writes a 32-bit float WAV file; false with a one-line reason when it cannot.
bool writeWavFile(const std::string& path, const AudioData& audio, std::string& error);

// A stereo demonstration signal: plucked-string chords with decaying harmonics, a bass
// note and a slow sweep, seconds long at the given rate. Deterministic.
AudioData makeDemoSignal(double seconds, double sampleRate);
