// Gives the precompiled test header a target of its own, compiled like every test.
int main()
{
    return 0;
}
