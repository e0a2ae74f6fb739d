// A library that loads but exports nothing a caller looks for.
extern "C" int kvtestNothingToSee()
{
    return 0;
}
