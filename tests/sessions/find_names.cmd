find iss
open ../fixtures/search.tle
find lab
find "orbital l"
find Zzz
find
find r meridian
open ../fixtures/many.tle
find "sat 6"
find sat
exit
