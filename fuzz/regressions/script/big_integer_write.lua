this.Big = 1
