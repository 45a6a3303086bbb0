/*
 * Enter and Leave forward to the recursive mutex's lock and unlock.
 */
#include "wdl/WDL_Mutex.h"

WDL_Mutex::WDL_Mutex() = default;
WDL_Mutex::~WDL_Mutex() = default;

void WDL_Mutex::Enter()
{
  mMutex.lock();
}
void WDL_Mutex::Leave()
{
  mMutex.unlock();
}
