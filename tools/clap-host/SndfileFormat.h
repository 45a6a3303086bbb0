#pragma once
#include <string>

// The host's choices among libsndfile's formats, and libsndfile's words made
// the host's own: shared by the streaming reader and writer and the
// whole-file helpers built on them.

// The format the host writes in `container` (SF_FORMAT_WAV, ..., or a whole
// source format, whose container counts): 32-bit float samples where the
// container has them, else 24-bit integers (FLAC); WAV with float samples
// for a container that has neither (Ogg, MP3).
int OutputFormatFor(int container);

// The container an output's file name promises by its extension, in any
// case: SF_FORMAT_WAV for ".wav", SF_FORMAT_FLAC for ".flac", SF_FORMAT_AIFF
// for ".aif", ".aiff" and ".aifc", SF_FORMAT_CAF for ".caf", SF_FORMAT_AU
// for ".au"; 0 for a name without an extension or with one that names no
// audio format (".txt", ".raw"). Throws HostError, naming `path`, for an
// extension of an audio format the host does not write (".mp3", ".ogg", ...):
// lossy formats, which would not keep the samples rendered.
int ContainerNamedBy(const std::string& path);

// libsndfile's message made to read like the host's own: "Error in WAV
// file. No 'data' chunk marker." becomes "its WAV header is damaged: no
// 'data' chunk marker".
std::string TidySndfileText(std::string text);
