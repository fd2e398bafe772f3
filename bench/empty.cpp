// The floor: a program that does nothing, built as the programs are.
int main()
{
    return 0;
}
