#include "PitchID.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
// Symmetric Blackman window over 8192 points: the angles step by 2 pi/8191
// and 4 pi/8191, not /8192.
constexpr double kWindowStep1 = 0.0007670840321303365;
constexpr double kWindowStep2 = 0.001534168064260673;

// Whole part of a non-negative bin position; positions too large for an int
// (absurdly low rates) saturate, and such bands never fit the power array.
int WholeBin(double pos)
{
  return pos < static_cast<double>(INT_MAX) ? static_cast<int>(pos) : INT_MAX;
}

bool IsNeighbour(const PitchBucket* b, const PitchBucket* c)
{
  return b->note == c->note + 1 || b->note == c->note - 1;
}
} // namespace

int PitchBucketCmp(const void* a, const void* b)
{
  const double ea = (*static_cast<PitchBucket* const*>(a))->energy;
  const double eb = (*static_cast<PitchBucket* const*>(b))->energy;
  if (ea > eb)
    return -1;
  if (ea < eb)
    return 1;
  return 0;
}

PitchID::PitchID()
    : mSampleRate(0.0), mFillPos(kHop), mCurFrame(nullptr), mNextFrame(nullptr), mRanked{}, mNumFitBands(0)
{
  WDL_fft_init();

  mFrameA.Resize(kFrameSize);
  mFrameB.Resize(kFrameSize);
  mWindow.Resize(kFrameSize);
  mPower.Resize(kNumBins);
  mBinFreq.Resize(kNumBins);
  mSpectrum.Resize(kFrameSize);

  double* w = mWindow.Get();
  for (int n = 0; n < kFrameSize; ++n)
  {
    const double value = (0.42 - 0.5 * std::cos(n * kWindowStep1)) + 0.08 * std::cos(n * kWindowStep2);
    w[n] = static_cast<float>(value);
  }

  for (int i = 0; i < kNumBands; ++i)
  {
    PitchBucket* b = new PitchBucket();
    b->note = i;
    b->freqHz = std::exp2(i / 12.0) * 55.0;
    b->loHz = std::exp2((i - 0.5) / 12.0) * 55.0;
    b->hiHz = std::exp2((i + 0.5) / 12.0) * 55.0;
    mBuckets.Add(b);
  }

  // mSampleRate is 0 here, so this Reset always computes the rate tables.
  Reset(44100.0);
}

PitchID::~PitchID()
{
  mBuckets.Empty(true);
}

void PitchID::ComputeRateTables()
{
  mNumFitBands = 0;
  for (int i = 0; i < kNumBands; ++i)
  {
    PitchBucket* b = mBuckets.Get(i);
    const double loPos = b->loHz * kFrameSize / mSampleRate;
    const double hiPos = b->hiHz * kFrameSize / mSampleRate;
    b->loBin = WholeBin(loPos);
    b->loFrac = loPos - std::floor(loPos);
    b->hiBin = WholeBin(hiPos);
    b->hiFrac = hiPos - std::floor(hiPos);
    // The integration reads P[hiBin + 1]; bands rise with i, so the bands
    // that fit are a prefix.
    if (b->hiBin < kNumBins - 1 && mNumFitBands == i)
      mNumFitBands = i + 1;
  }
  double* binFreq = mBinFreq.Get();
  for (int k = 0; k < kNumBins; ++k)
    binFreq[k] = k * mSampleRate / kFrameSize;
}

void PitchID::Reset(double sampleRate)
{
  for (int i = 0; i < kNumBands; ++i)
  {
    mBuckets.Get(i)->energy = 0.0;
    mRanked[i] = nullptr;
  }
  // A NaN stored rate compares unequal, so it is replaced.
  if (sampleRate > 0.0 && !(sampleRate == mSampleRate))
  {
    mSampleRate = sampleRate;
    ComputeRateTables();
  }
  std::memset(mFrameA.Get(), 0, sizeof(WDL_FFT_COMPLEX) * kFrameSize);
  std::memset(mFrameB.Get(), 0, sizeof(WDL_FFT_COMPLEX) * kFrameSize);
  std::memset(mSpectrum.Get(), 0, sizeof(WDL_FFT_COMPLEX) * kFrameSize);
  std::memset(mPower.Get(), 0, sizeof(double) * kNumBins);
  mFillPos = kHop;
  mCurFrame = mFrameA.Get();
  mNextFrame = mFrameB.Get();
}

int PitchID::Process(const double* left, const double* right, int n, double* outHz, double* outMag,
                     int* count, double threshold, bool merge)
{
  const double* w = mWindow.Get();
  int remaining = n;
  int offset = n;
  bool analysed = false;
  int capacity = 0;
  for (;;)
  {
    const int room = kFrameSize - mFillPos;
    const int take = std::min(room, remaining);
    for (int i = 0; i < take; ++i)
    {
      const int p = mFillPos;
      const double l = left[i];
      const double r = right[i];
      mCurFrame[p].re = static_cast<float>(l * w[p]);
      mCurFrame[p].im = static_cast<float>(r * w[p]);
      mNextFrame[p - kHop].re = static_cast<float>(l * w[p - kHop]);
      mNextFrame[p - kHop].im = static_cast<float>(r * w[p - kHop]);
      ++mFillPos;
    }
    if (room >= remaining)
      break;
    left += take;
    right += take;

    // The current frame is full and a sample beyond it is waiting.
    if (!analysed)
    {
      analysed = true;
      offset = take;
      capacity = *count;
    }
    CalcPitches();
    // Every analysis gets the caller's full capacity, not what the previous
    // analysis of this call happened to find.
    *count = capacity;
    GetTopPitches(outHz, outMag, count, threshold, merge);
    std::swap(mCurFrame, mNextFrame);
    mFillPos = kHop;
    remaining -= take;
  }
  return offset;
}

void PitchID::CalcPitches()
{
  WDL_fft_oop(mCurFrame, mSpectrum.Get(), kFrameSize, 0);
  const WDL_FFT_COMPLEX* spectrum = mSpectrum.Get();
  double* power = mPower.Get();
  for (int k = 0; k < kNumBins; ++k)
  {
    const WDL_FFT_COMPLEX& x = spectrum[WDL_fft_permute(kFrameSize, k)];
    const float p = x.re * x.re + x.im * x.im;
    power[k] = p;
  }
  IntegrateBands();
  RankBands();
}

void PitchID::IntegrateBands()
{
  const double* P = mPower.Get();
  for (int i = 0; i < kNumBands; ++i)
  {
    PitchBucket* b = mBuckets.Get(i);
    if (i >= mNumFitBands)
    {
      b->energy = 0.0;
      continue;
    }
    const int lo = b->loBin;
    const int hi = b->hiBin;
    const double lf = b->loFrac;
    const double hf = b->hiFrac;
    const double vlf = P[lo] + (P[lo + 1] - P[lo]) * lf;
    if (lo == hi)
    {
      const double vhf = P[lo] + (P[lo + 1] - P[lo]) * hf;
      b->energy = (hf - lf) * 0.5 * (vhf + vlf);
      continue;
    }
    double energy = (1.0 - lf) * 0.5 * (vlf + P[lo + 1]);
    for (int k = lo + 1; k <= hi - 1; ++k)
      energy += 0.5 * (P[k] + P[k + 1]);
    const double uhf = P[hi] + (P[hi + 1] - P[hi]) * hf;
    energy += hf * 0.5 * (P[hi] + uhf);
    b->energy = energy;
  }
}

void PitchID::RankBands()
{
  for (int i = 0; i < kNumBands; ++i)
    mRanked[i] = mBuckets.Get(i);
  // Bands that do not fit this rate stay behind the ranked ones, in note order.
  std::qsort(mRanked, static_cast<size_t>(mNumFitBands), sizeof(PitchBucket*), PitchBucketCmp);
}

bool PitchID::GetTopPitches(double* outHz, double* outMag, int* count, double threshold, bool merge)
{
  const int max = *count;
  if (!mRanked[0])
  {
    for (int i = 0; i < max; ++i)
    {
      outHz[i] = 0.0;
      outMag[i] = 0.0;
    }
    return false;
  }

  const int limit = mNumFitBands;
  int found = 0;
  if (!merge)
  {
    while (found < max && found < limit)
    {
      const PitchBucket* b = mRanked[found];
      const double mag = std::sqrt(b->energy) / 4096.0;
      if (threshold > mag)
        break;
      outHz[found] = b->freqHz;
      outMag[found] = mag;
      ++found;
    }
    *count = found;
    return true;
  }

  const double* P = mPower.Get();
  const double* F = mBinFreq.Get();
  int n = 0;
  // With no room nothing is written: the walk only starts when max > 0.
  while (found < max && n < limit)
  {
    const PitchBucket* c = mRanked[n];
    if (c->energy == 0.0)
      break;
    int lo = c->loBin;
    int hi = c->hiBin;
    int last = n;
    if (n + 1 < limit && IsNeighbour(mRanked[n + 1], c))
    {
      const PitchBucket* b = mRanked[n + 1];
      if (b->note == c->note + 1)
        hi = b->hiBin;
      else
        lo = b->loBin;
      last = n + 1;
      if (n + 2 < limit && IsNeighbour(mRanked[n + 2], c))
      {
        const PitchBucket* d = mRanked[n + 2];
        if (d->note == c->note + 1)
          hi = d->hiBin;
        else
          lo = d->loBin;
        last = n + 2;
      }
    }
    double S = 0.0;
    double W = 0.0;
    for (int k = lo; k <= hi; ++k)
    {
      S += P[k];
      W += F[k] * P[k];
    }
    const double mag = std::sqrt(S) / 4096.0;
    if (threshold > mag)
      break;
    // The band integration reads one bin past the group's top bin, so a group
    // may have energy and still no power in its whole bins (only with a
    // threshold of 0 does it get this far); it has no weighted mean then, and
    // its lead band's centre stands in for 0 / 0.
    outHz[found] = S > 0.0 ? W / S : c->freqHz;
    outMag[found] = mag;
    ++found;
    if (last == limit - 1)
      break;
    n = last + 1;
  }
  *count = found;
  return true;
}
