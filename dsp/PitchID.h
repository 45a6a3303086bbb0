#pragma once
// Spectral pitch detector: finds the strongest pitches of a stereo signal.
//
// Model: the signal is collected into 8192-sample frames overlapping by a hop
// of 4096, each under a symmetric Blackman window; left is the real part and
// right the imaginary part of one complex transform. For every completed
// frame the power of bins 0..4095 is integrated (linear interpolation between
// bins) over 96 semitone bands centred on 55 Hz x 2^(i/12), i = 0..95, and
// the bands are ranked by energy. GetTopPitches reports the strongest bands
// above a linear magnitude threshold, either at their nominal centres or,
// with merge, as the power-weighted mean frequency of a band and the
// neighbouring bands ranked directly after it.
//
// Rules the owner relies on:
// - Process returns r in 0..n; r < n exactly when a frame was analysed in the
//   call: r samples were consumed before the first analysis, and the outputs
//   and count hold the last analysis of the call, each analysis filling up to
//   the capacity the count held on entry. r == n: outputs and count untouched.
// - A frame completed by the last sample of a block is analysed by the next
//   call that brings at least one sample; that call returns 0.
// - All storage is allocated by the constructor and never reallocated;
//   Process, CalcPitches and GetTopPitches allocate nothing and take no lock.
// - Reset(rate) clears frames, power, energies and ranking; it recomputes the
//   rate tables only for a new rate > 0 and keeps them for 0, a negative rate,
//   NaN or the unchanged rate.
// - Rates of 27365 Hz and below: bands whose integration would read past bin
//   4095 are left out (energy 0, ranked after all others, never reported).
#include "wdl/WDL_PtrList.h"
#include "wdl/WDL_TypedBuf.h"
#include "wdl/fft.h"

// One semitone band of the detector.
struct PitchBucket
{
  double freqHz; // band centre, 55 x 2^(note/12) Hz
  double energy; // integrated power in the last analysed frame, 0 after a Reset
  int note;      // band number 0..95, semitones above 55 Hz
  int loBin;     // whole part of the lower edge in bins
  int hiBin;     // whole part of the upper edge in bins
  double loHz;   // lower edge, 55 x 2^((note - 0.5)/12) Hz
  double hiHz;   // upper edge, 55 x 2^((note + 0.5)/12) Hz
  double loFrac; // fractional part of the lower edge in bins
  double hiFrac; // fractional part of the upper edge in bins
};

// qsort comparator over PitchBucket pointers: larger energy first; equal
// energies and NaN compare as equal.
int PitchBucketCmp(const void* a, const void* b);

class PitchID
{
public:
  static constexpr int kFrameSize = 8192;
  static constexpr int kHop = 4096;
  static constexpr int kNumBands = 96;
  static constexpr int kNumBins = 4096;
  static constexpr double kMagScale = 0.000244140625; // 1/4096

  PitchID();
  ~PitchID();
  PitchID(const PitchID&) = delete;
  PitchID& operator=(const PitchID&) = delete;

  void Reset(double sampleRate);
  int Process(const double* left, const double* right, int n, double* outHz, double* outMag, int* count,
              double threshold, bool merge);
  void CalcPitches();
  bool GetTopPitches(double* outHz, double* outMag, int* count, double threshold, bool merge);

  // The two last steps of CalcPitches, on whatever mPower holds.
  void IntegrateBands(); // band energies from mPower
  void RankBands();      // mRanked from the band energies

  double mSampleRate;                      // rate (Hz) the band bins and mBinFreq were computed for
  int mFillPos;                            // next write position in the current frame, 4096..8192
  WDL_TypedBuf<WDL_FFT_COMPLEX> mFrameA;   // first frame buffer, 8192 windowed (left, right) pairs
  WDL_TypedBuf<WDL_FFT_COMPLEX> mFrameB;   // second frame buffer
  WDL_TypedBuf<double> mWindow;            // 8192 window values, each rounded to single precision
  WDL_TypedBuf<double> mPower;             // power of bins 0..4095 of the last analysed frame
  WDL_TypedBuf<double> mBinFreq;           // centre of bin k, k x rate / 8192 Hz
  WDL_FFT_COMPLEX* mCurFrame;              // frame being completed (second half being filled)
  WDL_FFT_COMPLEX* mNextFrame;             // overlapping next frame (first half being filled)
  WDL_PtrList<PitchBucket> mBuckets;       // the 96 bands in note order, owned
  PitchBucket* mRanked[kNumBands];         // bands by energy, largest first; all null until an analysis
  WDL_TypedBuf<WDL_FFT_COMPLEX> mSpectrum; // transform of the current frame (the FFT runs out of place)
  int mNumFitBands; // bands 0..mNumFitBands-1 end inside mPower at this rate (96 from 27366 Hz up)

private:
  void ComputeRateTables();
};
