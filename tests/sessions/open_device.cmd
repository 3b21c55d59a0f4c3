OPEN ../fixtures/run.tle
OPEN /dev/zero
OPEN /dev/urandom
INDEX
