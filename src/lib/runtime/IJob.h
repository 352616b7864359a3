#pragma once

// A unit of work run by a Thread, which owns the job and deletes it when the thread ends.
class IJob
{
public:
  virtual ~IJob() = default;
  virtual void run() = 0;
};
