yes 'a b c d e f g h i j' | head -n 300000 > big.txt
