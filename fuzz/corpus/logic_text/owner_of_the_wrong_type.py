a = ResourceInterface()
a.Owner = a
