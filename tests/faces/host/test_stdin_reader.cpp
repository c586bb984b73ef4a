#include "faces/host/stdin_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

TEST(StdinReader, WhatAReadSays) {
  EXPECT_TRUE(faces::ReadEnded(0, 0));
  EXPECT_TRUE(faces::ReadEnded(-1, EIO));
  EXPECT_TRUE(faces::ReadEnded(-1, EBADF));
  EXPECT_FALSE(faces::ReadEnded(-1, EINTR));
  EXPECT_FALSE(faces::ReadEnded(-1, EAGAIN));
  EXPECT_FALSE(faces::ReadEnded(5, EIO));
}

TEST(StdinReader, ReadWhenReadyTakenByteByByteThenTheEnd) {
  int p[2];
  ASSERT_EQ(pipe2(p, O_NONBLOCK), 0);
  faces::StdinReader in;
  uint8_t byte = 0;
  bool eof = true;
  EXPECT_TRUE(in.Watch());
  EXPECT_FALSE(in.Take(byte, eof));
  EXPECT_FALSE(eof);
  in.Read(p[0]);  // nothing there yet: not the end
  EXPECT_TRUE(in.Watch());
  ASSERT_EQ(write(p[1], "12\n", 3), 3);
  in.Read(p[0]);
  EXPECT_FALSE(in.Watch());  // what was read waits: no need to look at the input again
  std::string got;
  while (in.Take(byte, eof)) got.push_back(static_cast<char>(byte));
  EXPECT_EQ(got, "12\n");
  EXPECT_FALSE(eof);
  EXPECT_TRUE(in.Watch());
  close(p[1]);
  in.Read(p[0]);
  EXPECT_FALSE(in.Watch());  // at its end a file is always readable: not watched any more
  EXPECT_FALSE(in.Take(byte, eof));
  EXPECT_TRUE(eof);
  close(p[0]);

  // Bytes read before the end are all taken before the end shows.
  faces::StdinReader last;
  ASSERT_EQ(pipe(p), 0);
  ASSERT_EQ(write(p[1], "x", 1), 1);
  close(p[1]);
  last.Read(p[0]);
  last.Read(p[0]);
  EXPECT_TRUE(last.Take(byte, eof));
  EXPECT_EQ(byte, 'x');
  EXPECT_FALSE(eof);
  EXPECT_FALSE(last.Take(byte, eof));
  EXPECT_TRUE(eof);
  close(p[0]);
}

}  // namespace
