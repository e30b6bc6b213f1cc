// How long a test waits for work the application does at idle priority (the thumbnails), in
// ms. Where other tests keep every core busy, that work gets processor time only in the gaps,
// so it is bounded more loosely than anything else a test waits for.
#pragma once

constexpr int ThumbnailBound = 180000;
